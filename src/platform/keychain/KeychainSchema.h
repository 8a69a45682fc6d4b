// The libsecret schema of the keyring items: qtkeychain's own, so that both libraries see the
// same items (attributes "server" = service, "user" = account, "type" = how the secret is kept).
#pragma once

#include <libsecret/secret.h>

namespace mv {

inline const SecretSchema* keychainItemSchema() {
    static const SecretSchema schema = {
        "org.qt.keychain",
        SECRET_SCHEMA_NONE,
        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

}  // namespace mv

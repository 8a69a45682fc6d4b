// The libsecret schema of the keyring items: qtkeychain's own, so that both libraries see the
// same items (attributes "server" = service, "user" = account, "type" = how the secret is kept).
#pragma once

#include <libsecret/secret.h>

namespace mv {

const SecretSchema* keychainItemSchema();

}  // namespace mv

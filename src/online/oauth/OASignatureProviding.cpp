/*
 * Signs a text by computing its HMAC-SHA1 under the secret into a 20-byte buffer and returning
 * that digest as base64 text.
 */
#include "online/oauth/OASignatureProviding.h"

#include "online/Base64.h"
#include "online/oauth/SHA1.h"

namespace mv {

std::string OAHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) const {
    uint8_t digest[kSHA1DigestLength];
    HMACSHA1Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                   reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), digest);
    return base64Lines(digest, sizeof digest);
}

}  // namespace mv

// Signature methods of OAuth 1.0a.
#pragma once

#include <string>
#include <string_view>

namespace mv {

class OASignatureProviding {
public:
    virtual ~OASignatureProviding() = default;
    // The method's name as sent in "oauth_signature_method".
    virtual std::string name() const = 0;
    virtual std::string signClearText(std::string_view text, std::string_view secret) const = 0;
};

class OAHMAC_SHA1SignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    // Base64 of the HMAC-SHA1 of the text's UTF-8 bytes under the secret's UTF-8 bytes.
    std::string signClearText(std::string_view text, std::string_view secret) const override;
};

class OAPlaintextSignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText(std::string_view, std::string_view secret) const override {
        return std::string(secret);
    }
};

}  // namespace mv

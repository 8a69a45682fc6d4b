// OAuth consumer credentials, request/access tokens and request parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mv {

struct OAConsumer {
    std::string key;
    std::string secret;
};

// A request or access token; pin holds the OAuth verifier. Fields not given are absent.
class OAToken {
public:
    OAToken() : key_(""), secret_("") {}
    OAToken(std::string key, std::string secret) : key_(std::move(key)), secret_(std::move(secret)) {}
    // Reads oauth_token, oauth_token_secret and oauth_verifier from a token reply, undecoded.
    static OAToken initWithHTTPResponseBody(std::string_view body);
    // The pair kept in the user defaults under "OAUTH_<prefix>_<provider>_KEY" and "..._SECRET";
    // nothing when either is missing. Storing synchronises the defaults and answers 0.
    static std::optional<OAToken> initWithUserDefaultsUsingServiceProviderName(std::string_view provider,
                                                                               std::string_view prefix);
    int storeInUserDefaultsWithServiceProviderName(std::string_view provider, std::string_view prefix) const;

    const std::optional<std::string>& key() const { return key_; }
    const std::optional<std::string>& secret() const { return secret_; }
    const std::optional<std::string>& pin() const { return pin_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }
    void setSecret(std::optional<std::string> secret) { secret_ = std::move(secret); }
    void setPin(std::optional<std::string> pin) { pin_ = std::move(pin); }

private:
    struct Absent {};
    explicit OAToken(Absent) {}

    std::optional<std::string> pin_;
    std::optional<std::string> key_;
    std::optional<std::string> secret_;
};

class OARequestParameter {
public:
    OARequestParameter(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    std::string URLEncodedNameValuePair() const;  // "name=value", both encoded

private:
    std::string name_;
    std::string value_;
};

// Splits "a=b&c=d" into pieces and each piece at "=": the name and the text up to a second "="
// (empty when the piece has none). Empty pieces are skipped.
template <typename Visit>
void forEachFormPair(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (piece.empty()) continue;
        const size_t eq = piece.find('=');
        std::string_view value;
        if (eq != std::string_view::npos) value = piece.substr(eq + 1, piece.find('=', eq + 1) - eq - 1);
        visit(piece.substr(0, eq), value);
    }
}

}  // namespace mv

/*
 * Reads tokens from a reply body or from the user defaults, writes them back to the defaults, and
 * encodes request parameters. Loading and storing build their entry names through one helper, so a
 * token is found again only under the same provider and prefix. The verifier is not stored, so a
 * reloaded token has none.
 */
#include "online/oauth/OAToken.h"

#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {

OAToken OAToken::initWithHTTPResponseBody(std::string_view body) {
    // Starts with the fields absent, so a missing name stays distinct from "oauth_token=", which
    // gives an empty key. A repeated name keeps its last value.
    OAToken token{Absent{}};
    forEachFormPair(body, [&](std::string_view name, std::string_view value) {
        if (name == "oauth_token") token.key_ = std::string(value);
        else if (name == "oauth_token_secret") token.secret_ = std::string(value);
        else if (name == "oauth_verifier") token.pin_ = std::string(value);
    });
    return token;
}

namespace {

std::string defaultsKey(std::string_view prefix, std::string_view provider, std::string_view part) {
    // Prefix "app" and provider "svc" give "OAUTH_app_svc_KEY"; the public methods take the two in
    // the opposite order.
    return "OAUTH_" + std::string(prefix) + "_" + std::string(provider) + "_" + std::string(part);
}

}  // namespace

std::optional<OAToken> OAToken::initWithUserDefaultsUsingServiceProviderName(std::string_view provider,
                                                                             std::string_view prefix) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    std::optional<std::string> key = defaults.stringForKey(defaultsKey(prefix, provider, "KEY"));
    std::optional<std::string> secret = defaults.stringForKey(defaultsKey(prefix, provider, "SECRET"));
    if (!key || !secret) return std::nullopt;
    return OAToken(std::move(*key), std::move(*secret));
}

int OAToken::storeInUserDefaultsWithServiceProviderName(std::string_view provider, std::string_view prefix) const {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(key_ ? Value(*key_) : Value(), defaultsKey(prefix, provider, "KEY"));
    defaults.setObject(secret_ ? Value(*secret_) : Value(), defaultsKey(prefix, provider, "SECRET"));
    defaults.synchronize();
    return 0;
}

std::string OARequestParameter::URLEncodedName() const { return URLEncodedString(name_); }

std::string OARequestParameter::URLEncodedValue() const { return URLEncodedString(value_); }

// Encodes the two sides before joining, so the "=" between them stays a plain separator.
std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }

}  // namespace mv

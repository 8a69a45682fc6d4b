#include "online/oauth/OAToken.h"

#include "platform/foundation/URLEncoding.h"

namespace mv {

OAToken OAToken::initWithHTTPResponseBody(std::string_view body) {
    OAToken token{Absent{}};
    forEachFormPair(body, [&](std::string_view name, std::string_view value) {
        if (name == "oauth_token") token.key_ = std::string(value);
        else if (name == "oauth_token_secret") token.secret_ = std::string(value);
        else if (name == "oauth_verifier") token.pin_ = std::string(value);
    });
    return token;
}

std::string OARequestParameter::URLEncodedName() const { return URLEncodedString(name_); }

std::string OARequestParameter::URLEncodedValue() const { return URLEncodedString(value_); }

std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }

}  // namespace mv

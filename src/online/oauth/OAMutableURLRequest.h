// An HTTP request signed with OAuth 1.0a: its parameters, signature base string and
// "Authorization" header.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/oauth/OASignatureProviding.h"
#include "online/oauth/OAToken.h"
#include "platform/foundation/Value.h"

namespace mv {

// Orders HTTP header field names without regard to letter case.
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using OAHeaderFields = std::map<std::string, std::string, HeaderNameLess>;

// The URL's text up to, not including, the first "?".
std::string URLStringWithoutQuery(std::string_view url);

class OAMutableURLRequest {
public:
    static constexpr double kTimeoutInterval = 10;

    // An absent token becomes an empty one, an absent provider HMAC-SHA1; the timestamp and the
    // nonce are made now.
    OAMutableURLRequest(std::string url, OAConsumer consumer, std::optional<OAToken> token = std::nullopt,
                        std::string realm = {}, std::shared_ptr<OASignatureProviding> provider = nullptr);
    OAMutableURLRequest(std::string url, OAConsumer consumer, std::optional<OAToken> token, std::string realm,
                        std::shared_ptr<OASignatureProviding> provider, std::string nonce, std::string timestamp);

    // The request itself.
    const std::string& URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    const std::string& HTTPMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    const Data& HTTPBody() const { return body_; }
    void setHTTPBody(Data body) { body_ = std::move(body); }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    void setValueForHTTPHeaderField(std::string_view field, std::string value);
    const OAHeaderFields& allHTTPHeaderFields() const { return headers_; }
    double timeoutInterval() const { return kTimeoutInterval; }

    // OAuth fields.
    const OAConsumer& consumer() const { return consumer_; }
    const OAToken& token() const { return token_; }
    void setToken(OAToken token) { token_ = std::move(token); }
    const std::string& realm() const { return realm_; }
    const std::string& signature() const { return signature_; }
    const std::string& nonce() const { return nonce_; }
    const std::string& timestamp() const { return timestamp_; }

    // Computes the signature from the current method, URL, body and token and replaces the
    // "Authorization" header.
    void prepare();

    // The query (GET, DELETE) or the form body split into parameters, names and values normalised;
    // absent when there is no text.
    std::optional<std::vector<OARequestParameter>> parameters() const;
    void setParameters(const std::vector<OARequestParameter>& parameters);

    // Decodes every escape it can, then encodes once: encoded input comes out unchanged.
    static std::string URLEncodedString(std::string_view text);

    std::string signatureBaseString() const;

private:
    bool parametersInQuery() const { return method_ == "GET" || method_ == "DELETE"; }

    std::string url_;
    std::string method_ = "GET";
    Data body_;
    OAHeaderFields headers_;

    OAConsumer consumer_;
    OAToken token_;
    std::string realm_;
    std::string signature_;
    std::shared_ptr<OASignatureProviding> provider_;
    std::string nonce_;
    std::string timestamp_;
};

}  // namespace mv

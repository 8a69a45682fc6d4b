/*
 * Builds an OAuth 1.0 request and signs it into an Authorization header. The parameters live in
 * the URL's query or in the body, as parametersInQuery decides, and both parameters and
 * setParameters follow that choice. prepare signs the text from signatureBaseString, which gathers
 * the OAuth values and the request's parameters, and then writes the header. Set the URL, method
 * and parameters before prepare: a later change is not covered by the signature until it is called
 * again.
 */
#include "online/oauth/OAMutableURLRequest.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/foundation/URLEncoding.h"

namespace mv {

// Header names compare without regard to case, so "content-type" finds "Content-Type". The casts
// matter because tolower is undefined for negative char values.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Without a '?', find gives npos and substr returns the whole text.
std::string URLStringWithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

// The nonce and the timestamp, in whole seconds, are fixed here and not in prepare, so preparing
// the same object twice reuses both.
OAMutableURLRequest::OAMutableURLRequest(std::string url, OAConsumer consumer, std::optional<OAToken> token,
                                         std::string realm, std::shared_ptr<OASignatureProviding> provider)
    : OAMutableURLRequest(std::move(url), std::move(consumer), std::move(token), std::move(realm),
                          std::move(provider), Uuid::generate().string(), std::to_string(long(std::time(nullptr)))) {}

// Takes the nonce and timestamp from outside, which makes the signature repeatable for the same
// input. Without a token an empty one stands in, and without a provider HMAC-SHA1 is used, so
// later code need not test for either.
OAMutableURLRequest::OAMutableURLRequest(std::string url, OAConsumer consumer, std::optional<OAToken> token,
                                         std::string realm, std::shared_ptr<OASignatureProviding> provider,
                                         std::string nonce, std::string timestamp)
    : url_(std::move(url)),
      consumer_(std::move(consumer)),
      token_(token ? std::move(*token) : OAToken()),
      realm_(std::move(realm)),
      provider_(provider ? std::move(provider) : std::make_shared<OAHMAC_SHA1SignatureProvider>()),
      nonce_(std::move(nonce)),
      timestamp_(std::move(timestamp)) {}

std::optional<std::string> OAMutableURLRequest::valueForHTTPHeaderField(std::string_view field) const {
    const auto it = headers_.find(field);
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

void OAMutableURLRequest::setValueForHTTPHeaderField(std::string_view field, std::string value) {
    // emplace would keep an existing entry. Erasing first replaces the value and also the spelling
    // of the name, since the lookup ignores case.
    headers_.erase(std::string(field));
    headers_.emplace(std::string(field), std::move(value));
}

std::string OAMutableURLRequest::URLEncodedString(std::string_view text) {
    // Text whose escapes do not decode is taken as raw text and encoded as it stands.
    const auto decoded = URLDecodedString(text);
    return mv::URLEncodedString(decoded ? std::string_view(*decoded) : text);
}

// Reads the parameters back from where they are stored on each call, so the result follows the
// current URL or body. No query, a bare '?' or an empty body gives none rather than an empty list.
std::optional<std::vector<OARequestParameter>> OAMutableURLRequest::parameters() const {
    std::string_view text;
    if (parametersInQuery()) {
        const size_t question = url_.find('?');
        if (question != std::string::npos) {
            text = std::string_view(url_).substr(question + 1);
            // The fragment is not part of the query and must not end up in the last value.
            text = text.substr(0, text.find('#'));
        }
    } else {
        text = std::string_view(reinterpret_cast<const char*>(body_.data()), body_.size());
    }
    if (text.empty()) return std::nullopt;
    std::vector<OARequestParameter> list;
    forEachFormPair(text, [&](std::string_view name, std::string_view value) {
        list.emplace_back(URLEncodedString(name), URLEncodedString(value));
    });
    return list;
}

void OAMutableURLRequest::setParameters(const std::vector<OARequestParameter>& parameters) {
    std::string joined;
    for (const auto& parameter : parameters) {
        if (!joined.empty()) joined += '&';
        joined += parameter.URLEncodedNameValuePair();
    }
    if (parametersInQuery()) {
        // The old query is replaced, not extended, and anything after it, such as a fragment, goes
        // too.
        url_ = URLStringWithoutQuery(url_) + "?" + joined;
    } else {
        body_.assign(joined.begin(), joined.end());
        // Both headers describe the new body, so they are set again whenever it is replaced.
        setValueForHTTPHeaderField("Content-Length", std::to_string(body_.size()));
        setValueForHTTPHeaderField("Content-Type", "application/x-www-form-urlencoded");
    }
}

std::string OAMutableURLRequest::signatureBaseString() const {
    // The signature itself cannot be among the signed pairs, and the realm is sent in the header
    // without being signed.
    std::vector<std::string> pairs = {
        OARequestParameter("oauth_consumer_key", consumer_.key).URLEncodedNameValuePair(),
        OARequestParameter("oauth_signature_method", provider_->name()).URLEncodedNameValuePair(),
        OARequestParameter("oauth_timestamp", timestamp_).URLEncodedNameValuePair(),
        OARequestParameter("oauth_nonce", nonce_).URLEncodedNameValuePair(),
        OARequestParameter("oauth_version", "1.0").URLEncodedNameValuePair(),
    };
    // A missing key or pin is treated like an empty one: its pair is left out here, and prepare
    // leaves it out of the header by the same test, so the two stay in step.
    const std::string tokenKey = token_.key().value_or("");
    const std::string pin = token_.pin().value_or("");
    if (!tokenKey.empty()) pairs.push_back(OARequestParameter("oauth_token", tokenKey).URLEncodedNameValuePair());
    if (!pin.empty()) pairs.push_back(OARequestParameter("oauth_verifier", pin).URLEncodedNameValuePair());
    if (const auto list = parameters())
        for (const auto& parameter : *list) pairs.push_back(parameter.URLEncodedNameValuePair());
    // The whole "name=value" text is the sort key.
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& pair : pairs) {
        if (!joined.empty()) joined += '&';
        joined += pair;
    }
    return method_ + "&" + URLEncodedString(URLStringWithoutQuery(url_)) + "&" + URLEncodedString(joined);
}

void OAMutableURLRequest::prepare() {
    const std::string tokenKey = token_.key().value_or("");
    const std::string pin = token_.pin().value_or("");
    // The '&' stays even when there is no token secret, so the key then ends with it, as OAuth 1.0
    // requires when a token is first requested.
    const std::string key = URLEncodedString(consumer_.secret) + "&" + URLEncodedString(token_.secret().value_or(""));
    // Signed before the header is put together, because the header carries the signature.
    signature_ = provider_->signClearText(signatureBaseString(), key);

    auto item = [](std::string_view name, std::string_view value) {
        return std::string(name) + "=\"" + std::string(value) + "\"";
    };
    std::string header = "OAuth " + item("realm", URLEncodedString(realm_)) + ", " +
                         item("oauth_consumer_key", URLEncodedString(consumer_.key)) + ", ";
    if (!tokenKey.empty()) header += item("oauth_token", URLEncodedString(tokenKey)) + ", ";
    // Method, timestamp, nonce and version must match the values in signatureBaseString, or the
    // server computes a different signature.
    header += item("oauth_signature_method", URLEncodedString(provider_->name())) + ", " +
              item("oauth_signature", URLEncodedString(signature_)) + ", " + item("oauth_timestamp", timestamp_) +
              ", " + item("oauth_nonce", nonce_) + ", " + item("oauth_version", "1.0");
    if (!pin.empty()) header += ", " + item("oauth_verifier", pin);
    // Replaces the header of an earlier prepare, so signing again leaves just one.
    setValueForHTTPHeaderField("Authorization", header);
}

}  // namespace mv

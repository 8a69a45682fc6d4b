/*
 * Signs a user in with OAuth and sends API requests with the resulting token. The steps build on
 * each other: requestRequestToken obtains the request token, authorizeURLRequest makes the page
 * request from it, setPin supplies the verifier, and requestAccessToken trades these for the
 * access token. Both token requests go through requestURL, which hands a success to the given
 * member function and a failure to the delegate. The delegate also stores the reply text, from
 * which isAuthorized can restore the token later.
 */
#include "online/twitter/SA_OAuthTwitterEngine.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/network/URLRequest.h"

namespace mv {
namespace {

constexpr const char* kDefaultOAuthURL = "https://api.twitter.com";

// Trailing slashes are removed because the paths appended in the constructor begin with one; a
// base ending in "//" loses both.
std::string OAuthBaseURL() {
    std::string base = serviceBaseURL(kTwitterOAuthURLVariable, kDefaultOAuthURL);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

bool hasKeyAndSecret(const std::optional<OAToken>& token) {
    return token && token->key() && token->secret();
}

// Stricter than hasKeyAndSecret, which accepts a key or secret that is present but empty.
bool hasUsableKeyAndSecret(const std::optional<OAToken>& token) {
    return hasKeyAndSecret(token) && !token->key()->empty() && !token->secret()->empty();
}

}  // namespace

std::shared_ptr<SA_OAuthTwitterEngine> SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(
    std::weak_ptr<SA_OAuthTwitterEngineDelegate> delegate) {
    return std::shared_ptr<SA_OAuthTwitterEngine>(new SA_OAuthTwitterEngine(std::move(delegate)));
}

SA_OAuthTwitterEngine::SA_OAuthTwitterEngine(std::weak_ptr<SA_OAuthTwitterEngineDelegate> delegate)
    : WQTwitterEngine(std::move(delegate)) {
    const std::string base = OAuthBaseURL();
    requestTokenURL_ = base + "/oauth/request_token";
    accessTokenURL_ = base + "/oauth/access_token";
    authorizeURL_ = base + "/oauth/authorize";
}

std::shared_ptr<SA_OAuthTwitterEngineDelegate> SA_OAuthTwitterEngine::OAuthDelegate() const {
    // The base class holds the delegate under its own type, so the cast gives null for a delegate
    // without the OAuth methods as well as for one that is gone. Callers test for null each time.
    return std::dynamic_pointer_cast<SA_OAuthTwitterEngineDelegate>(delegate().lock());
}

// Passes the PIN, or its absence, to the tokens that exist now. A request token that arrives later
// picks it up in setRequestToken.
void SA_OAuthTwitterEngine::setPin(std::optional<std::string> pin) {
    pin_ = std::move(pin);
    if (accessToken_) accessToken_->setPin(pin_);
    if (requestToken_) requestToken_->setPin(pin_);
}

const OAConsumer& SA_OAuthTwitterEngine::consumer() {
    // Built on first use and then kept: the key and secret must be set before that, and a later
    // change has no effect until clearAccessToken drops the consumer.
    if (!consumer_) {
        if (consumerKey_.empty() || consumerSecret_.empty())
            throw Exception(kInternalInconsistencyException,
                            "You must set the consumer key and consumer secret before using the engine.");
        consumer_ = OAConsumer{consumerKey_, consumerSecret_};
    }
    return *consumer_;
}

// ---- tokens ----

void SA_OAuthTwitterEngine::requestURL(const std::string& url, std::optional<OAToken>* token, FinishCall onSuccess) {
    // The pointer is null when a request token is being asked for, as there is no token to sign
    // with yet. The optional behind it may also be empty.
    if (token && *token && pin_ && !pin_->empty()) (*token)->setPin(pin_);
    OAMutableURLRequest request(url, consumer(), token ? *token : std::nullopt);
    request.setHTTPMethod("POST");
    // Both callbacks hold a plain pointer to the engine, so it must outlive the fetch.
    OADataFetcher().fetchDataWithRequest(
        std::move(request),
        [this, onSuccess](const OAServiceTicket& ticket, const std::string& body) { (this->*onSuccess)(ticket, body); },
        [this](const OAServiceTicket& ticket, const std::optional<Error>& error) { outhTicketFailed(ticket, error); });
}

void SA_OAuthTwitterEngine::requestRequestToken() {
    requestURL(requestTokenURL_, nullptr, &SA_OAuthTwitterEngine::setRequestToken);
}

bool SA_OAuthTwitterEngine::requestAccessToken() {
    // Cleared first, so that a success from an earlier exchange is not returned for this one. The
    // result covers only what has arrived by the time requestURL returns.
    accessTokenArrived_ = false;
    requestURL(accessTokenURL_, &requestToken_, &SA_OAuthTwitterEngine::setAccessToken);
    return accessTokenArrived_;
}

void SA_OAuthTwitterEngine::setRequestToken(const OAServiceTicket& ticket, const std::string& data) {
    // A failed ticket or a body that is not valid UTF-8 leaves the previous request token in
    // place.
    if (!ticket.didSucceed || !strictUTF16FromUTF8(data)) return;
    requestToken_ = OAToken::initWithHTTPResponseBody(data);
    if (pin_ && !pin_->empty()) requestToken_->setPin(pin_);
}

void SA_OAuthTwitterEngine::setAccessToken(const OAServiceTicket& ticket, const std::string& data) {
    if (!ticket.didSucceed || !strictUTF16FromUTF8(data)) return;
    std::string text = data;
    // Adds the PIN to the text before it is parsed and stored, so a token restored from the cache
    // is read from the same text. With PIN 1234567, "oauth_token=a&oauth_token_secret=b" gains
    // "&oauth_verifier=1234567".
    if (pin_ && !pin_->empty() && text.find("oauth_verifier") == std::string::npos)
        text += "&oauth_verifier=" + *pin_;
    accessToken_ = OAToken::initWithHTTPResponseBody(text);
    accessTokenArrived_ = hasUsableKeyAndSecret(accessToken_);
    // A reply without a token links nothing: it is neither kept nor taken as the account.
    const std::optional<std::string> name = extractUsernameFromHTTPBody(text);
    if (accessTokenArrived_ && name && !name->empty()) {
        setUsernamePassword(name, std::nullopt);
        if (auto d = OAuthDelegate()) d->storeCachedTwitterOAuthData(text, name);
    }
}

void SA_OAuthTwitterEngine::outhTicketFailed(const OAServiceTicket&, const std::optional<Error>& error) {
    if (auto d = OAuthDelegate()) d->twitterOAuthConnectionFailedWithData(error);
}

std::optional<std::string> SA_OAuthTwitterEngine::extractUsernameFromHTTPBody(const std::optional<std::string>& body) {
    if (!body) return std::nullopt;
    // Walks the pieces between "&" signs. In "user_id=5&screen_name=ann" the first piece has
    // another name and the second gives "ann". A piece such as "screen_name=a=b" is passed over,
    // "screen_name=" gives an empty name rather than none, and the value is returned without
    // percent-decoding.
    std::string_view rest = *body;
    while (true) {
        const size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        const size_t eq = piece.find('=');
        // Exactly two parts: one "=".
        if (eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos &&
            piece.substr(0, eq) == "screen_name")
            return std::string(piece.substr(eq + 1));
        if (amp == std::string_view::npos) return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

bool SA_OAuthTwitterEngine::isAuthorized() {
    if (hasKeyAndSecret(accessToken_)) return true;
    std::string cached;
    if (auto d = OAuthDelegate()) cached = d->cachedTwitterOAuthDataForUsername(username());
    // The cache is asked only when no token is in memory. Stored text also sets the account name
    // again from its screen_name, so the name and the token come from the same reply.
    if (!cached.empty()) {
        accessToken_ = OAToken::initWithHTTPResponseBody(cached);
        setUsernamePassword(extractUsernameFromHTTPBody(cached), std::nullopt);
        if (hasKeyAndSecret(accessToken_)) return true;
    }
    accessToken_ = OAToken::initWithHTTPResponseBody("");
    return false;
}

void SA_OAuthTwitterEngine::clearAccessToken() {
    // Storing empty text makes isAuthorized treat the account as having nothing cached. This goes
    // under the current user name, which this method leaves unchanged.
    if (auto d = OAuthDelegate()) d->storeCachedTwitterOAuthData("", username());
    accessToken_.reset();
    consumer_.reset();
    setPin(std::nullopt);
    requestToken_.reset();
}

std::optional<OAMutableURLRequest> SA_OAuthTwitterEngine::authorizeURLRequest() const {
    // The page is asked for by the request token's key, so there is no request to build until
    // requestRequestToken has succeeded.
    if (!requestToken_ || !requestToken_->key() || requestToken_->key()->empty()) return std::nullopt;
    OAMutableURLRequest request(authorizeURL_, OAConsumer{}, requestToken_);
    request.setParameters({OARequestParameter("oauth_token", *requestToken_->key())});
    return request;
}

// ---- signed requests ----

std::optional<std::string> SA_OAuthTwitterEngine::sendRequest(const std::string& method, const std::string& path,
                                                              const WQTwitterParameters&,
                                                              const std::optional<std::string>& body,
                                                              int requestType, int responseType,
                                                              WQTwitterCompletion completion) {
    // The parameter list is not read here, so the path and body must already carry its values.
    // Without an access token the request is still built, with the consumer alone.
    OAMutableURLRequest request(baseURL() + "/1/" + path, consumer(), accessToken_);
    if (!method.empty()) request.setHTTPMethod(method);
    request.setValueForHTTPHeaderField("X-Twitter-Client", clientName());
    request.setValueForHTTPHeaderField("X-Twitter-Client-Version", clientVersion());
    request.setValueForHTTPHeaderField("X-Twitter-Client-URL", clientURL());
    if (request.HTTPMethod() == "POST") {
        std::string text = body.value_or("");
        if (!clientSourceToken().empty())
            text += std::string(body && !body->empty() ? "&" : "?") + "source=" + clientSourceToken();
        request.setHTTPBody(Data(text.begin(), text.end()));
        request.setValueForHTTPHeaderField("Content-Type", "application/x-www-form-urlencoded");
    }
    // Comes after the method, headers and body are set. The plain request is made from the
    // prepared one, so a later change to the first would not reach it.
    request.prepare();
    URLRequest plain = plainURLRequest(request);
    plain.HTTPShouldHandleCookies = false;
    // An address that makes no connection still answers the completion, once.
    WQTwitterCompletion kept = completion;
    // The completion is moved away in this call, which is why a copy was taken before it. Only a
    // missing identifier makes the copy run.
    std::optional<std::string> identifier = startConnection(plain, requestType, responseType, std::move(completion));
    if (!identifier && kept) kept(std::nullopt);
    return identifier;
}

}  // namespace mv

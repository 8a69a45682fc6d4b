// The micro-blog REST client with OAuth 1.0a in its PIN form: fetches the request and access
// tokens synchronously, restores a cached access token through its delegate, and signs every
// API request with the access token.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/oauth/OADataFetcher.h"
#include "online/oauth/OAMutableURLRequest.h"
#include "online/twitter/WQTwitterEngine.h"

namespace mv {

// The base address of the OAuth host, overridable for a stand-in (README).
inline constexpr const char* kTwitterOAuthURLVariable = "MYVELTORA_TWITTER_OAUTH_URL";

// Every call is optional; the engine's REST delegate calls come with it.
class SA_OAuthTwitterEngineDelegate : public WQTwitterEngineDelegate {
public:
    // Keep the access-token reply for that user.
    virtual void storeCachedTwitterOAuthData(const std::string& /*data*/,
                                             const std::optional<std::string>& /*username*/) {}
    // The reply kept for the user; empty when nothing is kept.
    virtual std::string cachedTwitterOAuthDataForUsername(const std::optional<std::string>& /*username*/) {
        return {};
    }
    // A token request failed at the connection.
    virtual void twitterOAuthConnectionFailedWithData(const std::optional<Error>& /*error*/) {}
};

class SA_OAuthTwitterEngine : public WQTwitterEngine {
public:
    static std::shared_ptr<SA_OAuthTwitterEngine> OAuthTwitterEngineWithDelegate(
        std::weak_ptr<SA_OAuthTwitterEngineDelegate> delegate);

    const std::string& consumerKey() const { return consumerKey_; }
    void setConsumerKey(std::string key) { consumerKey_ = std::move(key); }
    const std::string& consumerSecret() const { return consumerSecret_; }
    void setConsumerSecret(std::string secret) { consumerSecret_ = std::move(secret); }
    const std::string& requestTokenURL() const { return requestTokenURL_; }
    void setRequestTokenURL(std::string url) { requestTokenURL_ = std::move(url); }
    const std::string& accessTokenURL() const { return accessTokenURL_; }
    void setAccessTokenURL(std::string url) { accessTokenURL_ = std::move(url); }
    const std::string& authorizeURL() const { return authorizeURL_; }
    void setAuthorizeURL(std::string url) { authorizeURL_ = std::move(url); }

    // The PIN (OAuth verifier); setting it also sets it on the request and access tokens.
    const std::optional<std::string>& pin() const { return pin_; }
    void setPin(std::optional<std::string> pin);

    // Whether the consumer exists (made on the first token request).
    bool OAuthSetup() const { return consumer_.has_value(); }
    // Made from key and secret on first use; throws kInternalInconsistencyException when either
    // is empty.
    const OAConsumer& consumer();
    const std::optional<OAToken>& requestToken() const { return requestToken_; }
    const std::optional<OAToken>& accessToken() const { return accessToken_; }

    // Holds an access token, or rebuilds one from the reply the delegate keeps for the user.
    bool isAuthorized();
    // Tells the delegate to keep an empty reply, then forgets consumer, tokens and PIN; the user
    // name stays.
    void clearAccessToken();

    // The authorise page for the request token (unsigned), or none without a request token.
    std::optional<OAMutableURLRequest> authorizeURLRequest() const;
    // Both block in a nested run of the main loop for up to 10 s. The access-token request is
    // true when its reply gave an access token with key and secret.
    void requestRequestToken();
    bool requestAccessToken();

    // The value of the first "screen_name" pair of a form text, undecoded.
    static std::optional<std::string> extractUsernameFromHTTPBody(const std::optional<std::string>& body);

    // The token fetches' finish and fail calls.
    void setRequestToken(const OAServiceTicket& ticket, const std::string& data);
    void setAccessToken(const OAServiceTicket& ticket, const std::string& data);
    void outhTicketFailed(const OAServiceTicket& ticket, const std::optional<Error>& error);

protected:
    explicit SA_OAuthTwitterEngine(std::weak_ptr<SA_OAuthTwitterEngineDelegate> delegate);

    // Signed: under "/1/" of the API host, the query parameters left out, the body's pairs and
    // the access token (with its verifier) in the signature.
    std::optional<std::string> sendRequest(const std::string& method, const std::string& path,
                                           const WQTwitterParameters& queryParameters,
                                           const std::optional<std::string>& body, int requestType,
                                           int responseType, WQTwitterCompletion completion) override;

private:
    using FinishCall = void (SA_OAuthTwitterEngine::*)(const OAServiceTicket&, const std::string&);
    void requestURL(const std::string& url, std::optional<OAToken>* token, FinishCall onSuccess);
    std::shared_ptr<SA_OAuthTwitterEngineDelegate> OAuthDelegate() const;

    std::string consumerSecret_;
    std::string consumerKey_;
    std::string requestTokenURL_;
    std::string accessTokenURL_;
    std::string authorizeURL_;
    std::optional<std::string> pin_;
    std::optional<OAConsumer> consumer_;
    std::optional<OAToken> requestToken_;
    std::optional<OAToken> accessToken_;
    bool accessTokenArrived_ = false;
};

}  // namespace mv

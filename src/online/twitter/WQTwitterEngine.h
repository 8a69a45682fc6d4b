// The micro-blog service's REST client (version 1, XML replies): one request per operation, run
// asynchronously on the main run loop, reported to a completion and to a weak delegate, replies
// handed to the reply parsers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "online/twitter/WQTwitterXMLParser.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/network/URLConnection.h"

namespace mv {

inline constexpr const char* kTwitterHTTPErrorDomain = "HTTP";
inline constexpr const char* kTwitterAPIURLVariable = "MYVELTORA_TWITTER_API_URL";

// What a reply holds, and so which parser reads it.
enum WQResponseType : int {
    WQStatuses = 0,
    WQStatus = 1,
    WQUsers = 2,
    WQUser = 3,
    WQDirectMessages = 4,
    WQDirectMessage = 5,
    WQGeneric = 6,
    WQImage = 7,
    WQMiscellaneous = 8,
};

// Every call is optional; the identifier is that of the request.
class WQTwitterEngineDelegate {
public:
    virtual ~WQTwitterEngineDelegate() = default;
    virtual void requestSucceeded(const std::string& /*identifier*/) {}
    virtual void requestFailed(const std::string& /*identifier*/, const Error&) {}
    virtual void connectionFinished(const std::string& /*identifier*/) {}
    virtual void statusesReceived(const Value::Array&, const std::string& /*identifier*/) {}
    virtual void userInfoReceived(const Value::Array&, const std::string& /*identifier*/) {}
    virtual void directMessagesReceived(const Value::Array&, const std::string& /*identifier*/) {}
    virtual void miscInfoReceived(const Value::Array&, const std::string& /*identifier*/) {}
    // The reply's bytes; empty when the reply held none.
    virtual void imageReceived(const Data&, const std::string& /*identifier*/) {}
};

// Told the HTTP outcome only: no error, or the transport's or the "HTTP" domain's error.
using WQTwitterCompletion = std::function<void(const std::optional<Error>&)>;
// Parameters in the order they are sent.
using WQTwitterParameters = std::vector<std::pair<std::string, std::string>>;

class WQTwitterEngine;

// One running request: its received body, types, identifier and completion.
class WQTwitterHTTPURLConnection : public URLConnectionDelegate,
                                   public std::enable_shared_from_this<WQTwitterHTTPURLConnection> {
public:
    WQTwitterHTTPURLConnection(const URLRequest& request, std::weak_ptr<WQTwitterEngine> engine, int requestType,
                               int responseType, WQTwitterCompletion completion);
    // False when no connection could be made for the request.
    bool start();
    void cancel();

    const std::string& identifier() const { return identifier_; }
    const std::string& data() const { return data_; }
    const std::string& URL() const { return request_.url; }
    int requestType() const { return requestType_; }
    int responseType() const { return responseType_; }
    // Runs the completion the first time only.
    void complete(const std::optional<Error>& error);
    void resetDataLength() { data_.clear(); }
    void appendData(const std::string& chunk) { data_ += chunk; }
    std::string description() const;

private:
    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse&) override;
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override;
    void connectionDidFinishLoading(URLConnection&) override;
    void connectionDidFailWithError(URLConnection&, const Error&) override;
    std::optional<URLCredential> connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                           const URLAuthenticationChallenge&) override;

    URLRequest request_;
    std::weak_ptr<WQTwitterEngine> engine_;
    std::shared_ptr<URLConnection> connection_;
    std::string data_;
    int requestType_;
    int responseType_;
    std::string identifier_;
    WQTwitterCompletion completion_;
};

class WQTwitterEngine : public WQTwitterParserDelegate, public std::enable_shared_from_this<WQTwitterEngine> {
public:
    static constexpr int kMaxStatusLength = 140;
    static constexpr double kRequestTimeout = 25;

    static std::shared_ptr<WQTwitterEngine> twitterEngineWithDelegate(std::weak_ptr<WQTwitterEngineDelegate> delegate);
    ~WQTwitterEngine() override;
    static std::string version() { return "1.0.8"; }

    const std::optional<std::string>& username() const { return username_; }
    const std::optional<std::string>& password() const { return password_; }
    void setUsernamePassword(std::optional<std::string> username, std::optional<std::string> password);
    const std::string& clientName() const { return clientName_; }
    const std::string& clientVersion() const { return clientVersion_; }
    const std::string& clientURL() const { return clientURL_; }
    const std::string& clientSourceToken() const { return clientSourceToken_; }
    void setClient(std::string name, std::string version, std::string url, std::string token);
    // The host (with port and path prefix, when any) the requests go to.
    const std::string& APIDomain() const { return APIDomain_; }
    // An absent or empty domain restores the default one.
    void setAPIDomain(const std::optional<std::string>& domain);
    bool usesSecureConnection() const { return secureConnection_; }
    void setUsesSecureConnection(bool secure) { secureConnection_ = secure; }
    bool clearsCookies() const { return clearsCookies_; }
    void setClearsCookies(bool clears) { clearsCookies_ = clears; }

    // HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT", English names, UTC) and back; nothing for a
    // text of another form. No request needs them yet.
    static std::optional<Date> HTTPToDate(std::string_view text);
    static std::string dateToHTTP(Date date);

    size_t numberOfConnections() const { return connections_.size(); }
    std::vector<std::string> connectionIdentifiers() const;
    // Cancels a running request; the delegate hears connectionFinished.
    void closeConnection(const std::string& identifier);
    // Cancels every running request silently.
    void closeAllConnections();

    // Operations: the identifier of the started request, or none when nothing was started.
    // User names and IDs go into paths as they are, not encoded. Short forms pass 0 for the
    // numbers they lack.
    using User = std::optional<std::string>;
    std::optional<std::string> getPublicTimeline();
    std::optional<std::string> getFollowedTimeline(unsigned sinceID, unsigned maxID, int page, int count);
    std::optional<std::string> getFollowedTimeline(unsigned sinceID, int page, int count) {
        return getFollowedTimeline(sinceID, 0, page, count);
    }
    std::optional<std::string> getUserTimelineFor(const User& username, unsigned sinceID, unsigned maxID, int page,
                                                  int count);
    // Passes page 0 whatever page it is given, as the client always has.
    std::optional<std::string> getUserTimelineFor(const User& username, unsigned sinceID, int /*page*/, int count) {
        return getUserTimelineFor(username, sinceID, 0, 0, count);
    }
    std::optional<std::string> getUpdate(unsigned updateID);
    std::optional<std::string> sendUpdate(const std::optional<std::string>& status, unsigned inReplyTo = 0);
    void sendUpdate(const std::optional<std::string>& status, unsigned inReplyTo, WQTwitterCompletion completion);
    std::optional<std::string> getRepliesSinceID(unsigned sinceID, unsigned maxID, int page, int count);
    std::optional<std::string> getRepliesSinceID(unsigned sinceID, int page, int count) {
        return getRepliesSinceID(sinceID, 0, page, count);
    }
    std::optional<std::string> getRepliesStartingAtPage(int page) { return getRepliesSinceID(0, 0, page, 0); }
    std::optional<std::string> deleteUpdate(unsigned updateID);
    std::optional<std::string> getFeaturedUsers();
    std::optional<std::string> getRecentlyUpdatedFriendsFor(const User& username, int page);
    std::optional<std::string> getFollowersIncludingCurrentStatus(bool includeCurrentStatus);
    std::optional<std::string> getUserInformationFor(const User& username);
    std::optional<std::string> getUserInformationForEmail(const std::optional<std::string>& email);
    std::optional<std::string> getDirectMessagesSinceID(unsigned sinceID, unsigned maxID, int page, int count);
    std::optional<std::string> getDirectMessagesSinceID(unsigned sinceID, int page) {
        return getDirectMessagesSinceID(sinceID, 0, page, 0);
    }
    std::optional<std::string> getSentDirectMessagesSinceID(unsigned sinceID, unsigned maxID, int page, int count);
    std::optional<std::string> getSentDirectMessagesSinceID(unsigned sinceID, int page) {
        return getSentDirectMessagesSinceID(sinceID, 0, page, 0);
    }
    std::optional<std::string> sendDirectMessage(const std::optional<std::string>& message, const User& username);
    std::optional<std::string> deleteDirectMessage(unsigned updateID);
    std::optional<std::string> enableUpdatesFor(const User& username);
    std::optional<std::string> disableUpdatesFor(const User& username);
    std::optional<std::string> isUserReceivingUpdatesFor(const User& username, const User& followee);
    std::optional<std::string> checkUserCredentials();
    std::optional<std::string> endUserSession();
    std::optional<std::string> setLocation(const std::optional<std::string>& location);
    std::optional<std::string> setNotificationsDeliveryMethod(const std::optional<std::string>& method);
    std::optional<std::string> getRateLimitStatus();
    std::optional<std::string> getFavoriteUpdatesFor(const User& username, int page);
    std::optional<std::string> markUpdateAsFavorite(unsigned updateID, bool favorite);
    std::optional<std::string> enableNotificationsFor(const User& username);
    std::optional<std::string> disableNotificationsFor(const User& username);
    std::optional<std::string> block(const User& username);
    std::optional<std::string> unblock(const User& username);
    std::optional<std::string> testService();
    std::optional<std::string> getDowntimeSchedule();
    std::optional<std::string> getImageAtURL(const std::string& address);

    // The status text as sent: cut to its first 140 UTF-16 units, one less when the cut would
    // split a surrogate pair.
    static std::string truncatedStatus(const std::string& status) { return truncatedText(status, kMaxStatusLength); }
    static std::string truncatedText(const std::string& text, int maxUnits);
    // Percent-encodes the UTF-8 bytes except letters, digits and - _ . ! ~ * ' ( ).
    static std::string encodeString(std::string_view text);
    // The base followed by "key=encoded value" pairs joined by "&", the first after "?" when
    // prefixed.
    static std::string queryString(std::string base, const WQTwitterParameters& parameters, bool prefixed);

    // Reply handling, called by the running connections.
    void connectionReceivedResponse(WQTwitterHTTPURLConnection& connection, const HTTPURLResponse& response);
    void connectionFinishedLoading(WQTwitterHTTPURLConnection& connection);
    void connectionFailed(WQTwitterHTTPURLConnection& connection, const Error& error);
    std::optional<URLCredential> credentialForChallenge(const URLAuthenticationChallenge& challenge) const;

    void parsingSucceededForRequest(const std::string& identifier, int responseType,
                                    const Value::Array& parsedObjects) override;
    void parsingFailedForRequest(const std::string& identifier, int responseType, const Error& error) override;

protected:
    explicit WQTwitterEngine(std::weak_ptr<WQTwitterEngineDelegate> delegate);

    // Builds and starts one request (the unsigned form; a signing subclass replaces it).
    virtual std::optional<std::string> sendRequest(const std::string& method, const std::string& path,
                                                   const WQTwitterParameters& queryParameters,
                                                   const std::optional<std::string>& body, int requestType,
                                                   int responseType, WQTwitterCompletion completion);
    // Registers and starts the connection of a built request.
    std::optional<std::string> startConnection(const URLRequest& request, int requestType, int responseType,
                                               WQTwitterCompletion completion);
    std::string baseURL() const;
    const std::weak_ptr<WQTwitterEngineDelegate>& delegate() const { return delegate_; }

private:
    std::shared_ptr<WQTwitterHTTPURLConnection> take(const std::string& identifier);
    // A request whose parameters go in the query, or (POST with a map) in the query and the body.
    std::optional<std::string> get(const std::string& path, const WQTwitterParameters& query, int requestType,
                                   int responseType);
    std::optional<std::string> post(const std::string& path, const WQTwitterParameters& parameters, int requestType,
                                    int responseType);
    void finishConnection(const std::string& identifier);
    template <typename Call>
    void tell(Call call) {
        if (auto delegate = delegate_.lock()) call(*delegate);
    }

    std::weak_ptr<WQTwitterEngineDelegate> delegate_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::map<std::string, std::shared_ptr<WQTwitterHTTPURLConnection>> connections_;
    std::string clientName_ = "WQTwitterEngine";
    std::string clientVersion_ = "1.0";
    std::string clientURL_ = "https://www.veltora.com/wqtwitterengine";
    std::string clientSourceToken_ = "wqtwitterengine";
    std::string APIDomain_;
    bool secureConnection_ = true;
    bool clearsCookies_ = true;
};

}  // namespace mv

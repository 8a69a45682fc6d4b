/*
 * Sends REST calls over HTTP and turns the replies into delegate calls. An operation builds a path
 * and pairs, sendRequest makes the signed-in request, and startConnection files the running
 * connection under its identifier, which the caller gets back to match later delegate calls. The
 * connection forwards its network events to the engine through a weak reference; the engine runs
 * the completion, tells the delegate of success or failure, and picks a parser by response type.
 * Parsed objects come back through parsingSucceededForRequest. The engine must be owned by a
 * shared_ptr before a request starts, since connections and parsers take references from it.
 */
#include "online/twitter/WQTwitterEngine.h"

#include <time.h>

#include <cmath>

#include "online/Base64.h"
#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/network/HTTPCookieStorage.h"
#include "platform/network/URLRequest.h"

namespace mv {

namespace {

// Shared by both directions, so text written by dateToHTTP can be read back by HTTPToDate. GMT is
// literal text here, not a parsed zone, so a date with another zone name does not match.
constexpr const char* kHTTPDateFormat = "%a, %d %b %Y %H:%M:%S GMT";

}  // namespace

// Gives nothing unless the whole text fits the format.
std::optional<Date> WQTwitterEngine::HTTPToDate(std::string_view text) {
    // strptime_l needs a closing null character, which a string_view does not promise, hence the
    // copy.
    const std::string whole(text);
    tm fields{};
    // The C locale keeps day and month names English; under the user's locale "Nov" might not be
    // recognised.
    const char* end = strptime_l(whole.c_str(), kHTTPDateFormat, &fields, cLocale());
    // The result points at the first character not consumed. "Tue, 15 Nov 1994 08:12:31 GMT+1"
    // stops at the plus sign and is refused.
    if (end == nullptr || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift the result by the local time zone.
    return Date::fromUnixSeconds(double(timegm(&fields)));
}

std::string WQTwitterEngine::dateToHTTP(Date date) {
    // Rounding down, not toward zero, keeps times before 1970 in the right second: -0.5 becomes -1
    // and prints as "Wed, 31 Dec 1969 23:59:59 GMT".
    const time_t seconds = time_t(std::floor(date.unixSeconds()));
    tm fields{};
    gmtime_r(&seconds, &fields);
    char text[64];
    // A date with a four-digit year takes 29 characters, well within the buffer. The returned
    // length leaves out the closing null.
    const size_t length = strftime_l(text, sizeof text, kHTTPDateFormat, &fields, cLocale());
    return std::string(text, length);
}
namespace {

constexpr const char* kDefaultAPIURL = "https://api.twitter.com";

// The scheme and the rest of a base address ("http://127.0.0.1:8080" gives false and
// "127.0.0.1:8080").
std::pair<bool, std::string> splitBaseURL(const std::string& url) {
    const size_t colon = url.find("://");
    // An address without a scheme is taken as a bare host and counts as https.
    if (colon == std::string::npos) return {true, url};
    std::string rest = url.substr(colon + 3);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    // Compares the whole scheme, so "http" does not pass as a prefix of "https". The test is
    // case-sensitive.
    return {url.compare(0, colon, "https") == 0, rest};
}

std::string number(unsigned value) { return std::to_string(value); }

// Counted in UTF-16 units, as truncatedText measures, not in bytes.
constexpr int kMaxLocationLength = 30;

// since_id and max_id when not 0, page and count when above 0.
WQTwitterParameters timelineParameters(unsigned sinceID, unsigned maxID, int page, int count) {
    // Zero stands for "not given". The values 5, 0, 2, 0 give since_id=5 and page=2, and
    // queryString later joins the pairs in this order.
    WQTwitterParameters parameters;
    if (sinceID) parameters.emplace_back("since_id", number(sinceID));
    if (maxID) parameters.emplace_back("max_id", number(maxID));
    if (page > 0) parameters.emplace_back("page", std::to_string(page));
    if (count > 0) parameters.emplace_back("count", std::to_string(count));
    return parameters;
}

// A page of zero or less gives an empty list, and sendRequest then adds no question mark to the
// path.
WQTwitterParameters pageParameter(int page) {
    return page > 0 ? WQTwitterParameters{{"page", std::to_string(page)}} : WQTwitterParameters{};
}

}  // namespace

// ---- the connection ----

WQTwitterHTTPURLConnection::WQTwitterHTTPURLConnection(const URLRequest& request, std::weak_ptr<WQTwitterEngine> engine,
                                                       int requestType, int responseType,
                                                       WQTwitterCompletion completion)
    : request_(request),
      engine_(std::move(engine)),
      requestType_(requestType),
      responseType_(responseType),
      identifier_(Uuid::generate().string()),
      completion_(std::move(completion)) {}

// Kept apart from the constructor because shared_from_this works only once a shared_ptr owns the
// object. False means that no connection could be made.
bool WQTwitterHTTPURLConnection::start() {
    connection_ = URLConnection::connectionWithRequest(request_, shared_from_this());
    return connection_ != nullptr;
}

// Does nothing before start. The completion is not run, so a cancelled request ends without that
// call.
void WQTwitterHTTPURLConnection::cancel() {
    if (connection_) connection_->cancel();
}

// Runs the completion at most once. It is moved out and the member cleared before the call, so a
// call that comes back here finds nothing to run; the explicit null is needed because a moved-from
// std::function has no specified state.
void WQTwitterHTTPURLConnection::complete(const std::optional<Error>& error) {
    if (!completion_) return;
    WQTwitterCompletion completion = std::move(completion_);
    completion_ = nullptr;
    completion(error);
}

std::string WQTwitterHTTPURLConnection::description() const {
    return "<WQTwitterHTTPURLConnection " + request_.url + "> (requestType = " + std::to_string(requestType_) +
           ", identifier = " + identifier_ + ")";
}

void WQTwitterHTTPURLConnection::connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) {
    // Locking the weak reference keeps the engine alive for the length of the call; once the
    // engine is gone the event is dropped.
    if (auto engine = engine_.lock()) engine->connectionReceivedResponse(*this, response);
}

void WQTwitterHTTPURLConnection::connectionDidReceiveData(URLConnection&, const std::string& chunk) {
    // Chunks gather on the connection; the engine reads them in one piece when loading has
    // finished.
    appendData(chunk);
}

void WQTwitterHTTPURLConnection::connectionDidFinishLoading(URLConnection&) {
    if (auto engine = engine_.lock()) engine->connectionFinishedLoading(*this);
}

void WQTwitterHTTPURLConnection::connectionDidFailWithError(URLConnection&, const Error& error) {
    if (auto engine = engine_.lock()) engine->connectionFailed(*this, error);
}

std::optional<URLCredential> WQTwitterHTTPURLConnection::connectionDidReceiveAuthenticationChallenge(
    URLConnection&, const URLAuthenticationChallenge& challenge) {
    if (auto engine = engine_.lock()) return engine->credentialForChallenge(challenge);
    return std::nullopt;
}

// ---- the engine ----

std::shared_ptr<WQTwitterEngine> WQTwitterEngine::twitterEngineWithDelegate(
    std::weak_ptr<WQTwitterEngineDelegate> delegate) {
    return std::shared_ptr<WQTwitterEngine>(new WQTwitterEngine(std::move(delegate)));
}

// Passing no domain makes setAPIDomain fill in both the host and the scheme, so baseURL is usable
// from the start.
WQTwitterEngine::WQTwitterEngine(std::weak_ptr<WQTwitterEngineDelegate> delegate) : delegate_(std::move(delegate)) {
    setAPIDomain(std::nullopt);
}

// Pending requests are cancelled without telling the delegate. By now the connections' weak
// references have expired, so a late event finds no engine.
WQTwitterEngine::~WQTwitterEngine() { closeAllConnections(); }

// Both values are needed: with either one missing, sendRequest adds no Authorization header and
// credentialForChallenge offers nothing. Requests already running keep the header they were built
// with.
void WQTwitterEngine::setUsernamePassword(std::optional<std::string> username, std::optional<std::string> password) {
    username_ = std::move(username);
    password_ = std::move(password);
    // A session cookie of the old account must not go with the new account's requests.
    if (clearsCookies_) HTTPCookieStorage::sharedHTTPCookieStorage().deleteCookiesForURL(baseURL());
}

// Name, version and URL become headers in sendRequest, while the token goes into POST bodies as
// the source pair. An empty token leaves that pair out.
void WQTwitterEngine::setClient(std::string name, std::string version, std::string url, std::string token) {
    clientName_ = std::move(name);
    clientVersion_ = std::move(version);
    clientURL_ = std::move(url);
    clientSourceToken_ = std::move(token);
}

// A given domain replaces the host alone and leaves the http or https choice as it was. A missing
// or empty one restores both from the configured base address.
void WQTwitterEngine::setAPIDomain(const std::optional<std::string>& domain) {
    if (domain && !domain->empty()) {
        APIDomain_ = *domain;
        return;
    }
    auto [secure, host] = splitBaseURL(serviceBaseURL(kTwitterAPIURLVariable, kDefaultAPIURL));
    APIDomain_ = host;
    secureConnection_ = secure;
}

std::string WQTwitterEngine::baseURL() const {
    return std::string(secureConnection_ ? "https" : "http") + "://" + APIDomain_;
}

// Returns a copy, so a caller can close connections while walking through it; walking the map
// itself would break when entries are erased.
std::vector<std::string> WQTwitterEngine::connectionIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const auto& [identifier, connection] : connections_) identifiers.push_back(identifier);
    return identifiers;
}

// Removes the entry and hands over its reference, or gives null if it has already gone. Callers
// tell connectionFinished only when this returns something, which stops a second call for the same
// identifier.
std::shared_ptr<WQTwitterHTTPURLConnection> WQTwitterEngine::take(const std::string& identifier) {
    auto found = connections_.find(identifier);
    if (found == connections_.end()) return nullptr;
    // Copied before the erase, which could otherwise destroy the connection along with its last
    // reference.
    std::shared_ptr<WQTwitterHTTPURLConnection> connection = found->second;
    connections_.erase(found);
    return connection;
}

// An unknown identifier is ignored. The delegate hears connectionFinished but neither success nor
// failure, and the entry is already gone when it is told, so it may start or close other requests.
void WQTwitterEngine::closeConnection(const std::string& identifier) {
    if (auto connection = take(identifier)) {
        connection->cancel();
        tell([&](WQTwitterEngineDelegate& d) { d.connectionFinished(identifier); });
    }
}

// Unlike closeConnection, this sends no connectionFinished calls.
void WQTwitterEngine::closeAllConnections() {
    for (auto& [identifier, connection] : connections_) connection->cancel();
    connections_.clear();
}

// ---- encoding ----

std::string WQTwitterEngine::truncatedText(const std::string& text, int maxUnits) {
    // Lengths are measured in UTF-16 units, so an emoji outside the basic plane counts as two.
    // With a limit of 3, "ab" plus such an emoji has 4 units; the cut lands after the high
    // surrogate, moves back to 2 and leaves "ab". The limit must be at least 1, because the unit
    // before the cut is read.
    std::u16string units = utf16FromUTF8(text);
    if (units.size() <= size_t(maxUnits)) return text;
    size_t cut = size_t(maxUnits);
    // A high surrogate as the last kept unit would leave half a character with no UTF-8 form.
    if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
    units.resize(cut);
    return utf8FromUTF16(units);
}

// The ampersand, equals sign and space are not in the kept set, so a value cannot break up the
// pairs around it: "a&b" becomes "a%26b".
std::string WQTwitterEngine::encodeString(std::string_view text) { return percentEncodedKeeping(text, "-_.!~*'()"); }

// Only values are encoded; keys go in as given and must already be fit for a URL. With the base
// "x.xml", page 2, count 5 and prefixed set, the result is "x.xml?page=2&count=5". An empty list
// returns the base unchanged.
std::string WQTwitterEngine::queryString(std::string base, const WQTwitterParameters& parameters, bool prefixed) {
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (first && prefixed) base += '?';
        if (!first) base += '&';
        base += key + "=" + encodeString(value);
        first = false;
    }
    return base;
}

// ---- request building ----

std::optional<std::string> WQTwitterEngine::sendRequest(const std::string& method, const std::string& path,
                                                        const WQTwitterParameters& queryParameters,
                                                        const std::optional<std::string>& body, int requestType,
                                                        int responseType, WQTwitterCompletion completion) {
    const std::string fullPath = queryParameters.empty() ? path : queryString(path, queryParameters, true);
    URLRequest request(baseURL() + "/" + fullPath);
    request.cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kRequestTimeout;
    request.HTTPShouldHandleCookies = false;
    // An empty method leaves the request's own default in place.
    if (!method.empty()) request.httpMethod = method;
    request.setValue(clientName_, "X-Twitter-Client");
    request.setValue(clientVersion_, "X-Twitter-Client-Version");
    request.setValue(clientURL_, "X-Twitter-Client-URL");
    // HTTP Basic joins name and password with a colon and encodes the pair in Base64: "ab:cd" is
    // sent as "YWI6Y2Q=".
    if (username_ && password_) {
        const std::string pair = *username_ + ":" + *password_;
        std::string encoded = base64EncodingWithLineLength(Data(pair.begin(), pair.end()), 80);
        // The line feed that closes a full line has no place in a header field.
        while (!encoded.empty() && encoded.back() == '\n') encoded.pop_back();
        request.setValue("Basic " + encoded, "Authorization");
    }
    // Tests the method held by the request, not the argument, which may be empty.
    if (request.httpMethod == "POST") {
        // The body is form text that the caller has already encoded. With the body "a=1" and the
        // token "x", the text sent is "a=1&source=x".
        std::string text = body.value_or("");
        if (!clientSourceToken_.empty())
            text += std::string(body && !body->empty() ? "&" : "?") + "source=" + clientSourceToken_;
        request.httpBody = text;
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
    }
    return startConnection(request, requestType, responseType, std::move(completion));
}

std::optional<std::string> WQTwitterEngine::startConnection(const URLRequest& request, int requestType,
                                                            int responseType, WQTwitterCompletion completion) {
    // The connection gets only a weak reference to the engine, while the engine's map holds a
    // strong one to the connection; two strong references would keep both alive for good.
    auto connection = std::make_shared<WQTwitterHTTPURLConnection>(request, weak_from_this(), requestType,
                                                                   responseType, std::move(completion));
    // A connection that fails to start is never filed, and the caller gets no identifier.
    if (!connection->start()) return std::nullopt;
    // This entry lasts until take or closeAllConnections removes it.
    connections_[connection->identifier()] = connection;
    return connection->identifier();
}

// ---- operations ----

std::optional<std::string> WQTwitterEngine::getPublicTimeline() {
    // The number is the request type. It travels with the connection to the parser, but the
    // response type beside it decides which parser runs and which delegate call delivers the
    // result.
    return sendRequest("GET", "statuses/public_timeline.xml", {}, std::nullopt, 0, WQStatuses, nullptr);
}

// Passes no completion, so the outcome reaches the caller through the delegate alone.
std::optional<std::string> WQTwitterEngine::get(const std::string& path, const WQTwitterParameters& query,
                                                int requestType, int responseType) {
    return sendRequest("GET", path, query, std::nullopt, requestType, responseType, nullptr);
}

std::optional<std::string> WQTwitterEngine::post(const std::string& path, const WQTwitterParameters& parameters,
                                                 int requestType, int responseType) {
    // The form text is the query without its question mark. The same pairs are also handed on as
    // query parameters, so here a POST carries them in both the URL and the body; without
    // parameters the body is absent.
    const std::optional<std::string> body =
        parameters.empty() ? std::nullopt : std::optional<std::string>(queryString("", parameters, false));
    return sendRequest("POST", path, parameters, body, requestType, responseType, nullptr);
}

std::optional<std::string> WQTwitterEngine::getFollowedTimeline(unsigned sinceID, unsigned maxID, int page,
                                                                int count) {
    return get("statuses/friends_timeline.xml", timelineParameters(sinceID, maxID, page, count), 1, WQStatuses);
}

std::optional<std::string> WQTwitterEngine::getUserTimelineFor(const User& username, unsigned sinceID,
                                                               unsigned maxID, int page, int count) {
    const WQTwitterParameters parameters = timelineParameters(sinceID, maxID, page, count);
    // The named and unnamed forms differ in path and also in request type, 3 against 2.
    if (username) return get("statuses/user_timeline/" + *username + ".xml", parameters, 3, WQStatuses);
    return get("statuses/user_timeline.xml", parameters, 2, WQStatuses);
}

std::optional<std::string> WQTwitterEngine::getRepliesSinceID(unsigned sinceID, unsigned maxID, int page, int count) {
    return get("statuses/replies.xml", timelineParameters(sinceID, maxID, page, count), 7, WQStatuses);
}

std::optional<std::string> WQTwitterEngine::getFeaturedUsers() { return get("statuses/featured.xml", {}, 8, WQUsers); }

std::optional<std::string> WQTwitterEngine::getRecentlyUpdatedFriendsFor(const User& username, int page) {
    if (username) return get("statuses/friends/" + *username + ".xml", pageParameter(page), 10, WQUsers);
    return get("statuses/friends.xml", pageParameter(page), 9, WQUsers);
}

std::optional<std::string> WQTwitterEngine::getFollowersIncludingCurrentStatus(bool includeCurrentStatus) {
    WQTwitterParameters parameters;
    // The pair is sent only to ask for the short form; when the current status is wanted, the
    // request has no query.
    if (!includeCurrentStatus) parameters.emplace_back("lite", "true");
    return get("statuses/followers.xml", parameters, 11, WQUsers);
}

std::optional<std::string> WQTwitterEngine::getUserInformationForEmail(const std::optional<std::string>& email) {
    // As in the other operations with a required argument, a missing value sends nothing, and the
    // empty result is the only sign: the delegate is not called.
    if (!email) return std::nullopt;
    return get("users/show.xml", {{"email", *email}}, 12, WQUser);
}

std::optional<std::string> WQTwitterEngine::getDirectMessagesSinceID(unsigned sinceID, unsigned maxID, int page,
                                                                     int count) {
    return get("direct_messages.xml", timelineParameters(sinceID, maxID, page, count), 13, WQDirectMessages);
}

std::optional<std::string> WQTwitterEngine::getSentDirectMessagesSinceID(unsigned sinceID, unsigned maxID, int page,
                                                                         int count) {
    return get("direct_messages/sent.xml", timelineParameters(sinceID, maxID, page, count), 14, WQDirectMessages);
}

std::optional<std::string> WQTwitterEngine::sendDirectMessage(const std::optional<std::string>& message,
                                                              const User& username) {
    if (!message || !username) return std::nullopt;
    // The message is shortened before queryString encodes it, so percent escapes do not count
    // toward the limit.
    return post("direct_messages/new.xml", {{"text", truncatedStatus(*message)}, {"user", *username}}, 15,
                WQDirectMessage);
}

std::optional<std::string> WQTwitterEngine::deleteDirectMessage(unsigned updateID) {
    return post("direct_messages/destroy/" + number(updateID) + ".xml", {}, 16, WQDirectMessage);
}

std::optional<std::string> WQTwitterEngine::enableUpdatesFor(const User& username) {
    if (!username) return std::nullopt;
    return post("friendships/create/" + *username + ".xml", {}, 17, WQUser);
}

std::optional<std::string> WQTwitterEngine::disableUpdatesFor(const User& username) {
    if (!username) return std::nullopt;
    return post("friendships/destroy/" + *username + ".xml", {}, 18, WQUser);
}

std::optional<std::string> WQTwitterEngine::isUserReceivingUpdatesFor(const User& username, const User& followee) {
    if (!username || !followee) return std::nullopt;
    // The order matters: the question is whether user_a follows user_b, and swapping them asks the
    // reverse. The answer arrives through miscInfoReceived.
    return get("friendships/exists.xml", {{"user_a", *username}, {"user_b", *followee}}, 19, WQMiscellaneous);
}

std::optional<std::string> WQTwitterEngine::setLocation(const std::optional<std::string>& location) {
    if (!location) return std::nullopt;
    return post("account/update_location.xml", {{"location", truncatedText(*location, kMaxLocationLength)}}, 21,
                WQUser);
}

std::optional<std::string> WQTwitterEngine::setNotificationsDeliveryMethod(const std::optional<std::string>& method) {
    // A missing method and an empty one both become "none", so a request is sent in either case.
    const std::string device = method && !method->empty() ? *method : "none";
    // As query only: the body carries the source pair alone.
    return sendRequest("POST", "account/update_delivery_device.xml", {{"device", device}}, std::nullopt, 22, WQUser,
                       nullptr);
}

std::optional<std::string> WQTwitterEngine::getFavoriteUpdatesFor(const User& username, int page) {
    if (username) return get("favorites/" + *username + ".xml", pageParameter(page), 25, WQStatuses);
    return get("favorites.xml", pageParameter(page), 24, WQStatuses);
}

std::optional<std::string> WQTwitterEngine::markUpdateAsFavorite(unsigned updateID, bool favorite) {
    // The flag picks both path and request type: update 7 with true goes to
    // "favorites/create/7.xml" as type 26, with false to "favorites/destroy/7.xml" as type 27.
    const std::string path = std::string(favorite ? "favorites/create/" : "favorites/destroy/") + number(updateID);
    return post(path + ".xml", {}, favorite ? 26 : 27, WQStatus);
}

std::optional<std::string> WQTwitterEngine::enableNotificationsFor(const User& username) {
    if (!username) return std::nullopt;
    return post("notifications/follow/" + *username + ".xml", {}, 28, WQUser);
}

std::optional<std::string> WQTwitterEngine::disableNotificationsFor(const User& username) {
    if (!username) return std::nullopt;
    return post("notifications/leave/" + *username + ".xml", {}, 29, WQUser);
}

std::optional<std::string> WQTwitterEngine::block(const User& username) {
    if (!username) return std::nullopt;
    return post("blocks/create/" + *username + ".xml", {}, 30, WQUser);
}

std::optional<std::string> WQTwitterEngine::unblock(const User& username) {
    if (!username) return std::nullopt;
    return post("blocks/destroy/" + *username + ".xml", {}, 31, WQUser);
}

std::optional<std::string> WQTwitterEngine::getDowntimeSchedule() {
    // Request type 20 is shared with checkUserCredentials, endUserSession and testService, so it
    // does not identify the operation; match on the returned identifier instead.
    return get("help/downtime_schedule.xml", {}, 20, WQMiscellaneous);
}

std::optional<std::string> WQTwitterEngine::getUpdate(unsigned updateID) {
    return sendRequest("GET", "statuses/show/" + number(updateID) + ".xml", {}, std::nullopt, 4, WQStatus, nullptr);
}

std::optional<std::string> WQTwitterEngine::sendUpdate(const std::optional<std::string>& status, unsigned inReplyTo) {
    // Only a missing status stops the call; an empty one is still sent.
    if (!status) return std::nullopt;
    WQTwitterParameters parameters{{"status", truncatedStatus(*status)}};
    // Zero means the update is not a reply, and the pair is left out.
    if (inReplyTo) parameters.emplace_back("in_reply_to_status_id", number(inReplyTo));
    return sendRequest("POST", "statuses/update.xml", parameters, queryString("", parameters, false), 5, WQStatus,
                       nullptr);
}

// Reports through the completion as well as the delegate, and does not return the identifier. The
// completion tells how the HTTP exchange ended; it runs before the reply is parsed.
void WQTwitterEngine::sendUpdate(const std::optional<std::string>& status, unsigned inReplyTo,
                                 WQTwitterCompletion completion) {
    if (!status) {
        // With nothing to send, the completion runs at once, before this method returns, and
        // carries no error.
        if (completion) completion(std::nullopt);
        return;
    }
    WQTwitterParameters parameters{{"status", truncatedStatus(*status)}};
    if (inReplyTo) parameters.emplace_back("in_reply_to_status_id", number(inReplyTo));
    sendRequest("POST", "statuses/update.xml", parameters, queryString("", parameters, false), 5, WQStatus,
                std::move(completion));
}

std::optional<std::string> WQTwitterEngine::deleteUpdate(unsigned updateID) {
    return sendRequest("POST", "statuses/destroy/" + number(updateID) + ".xml", {}, std::nullopt, 6, WQStatus,
                       nullptr);
}

std::optional<std::string> WQTwitterEngine::getUserInformationFor(const std::optional<std::string>& username) {
    if (!username) return std::nullopt;
    return sendRequest("GET", "users/show/" + *username + ".xml", {}, std::nullopt, 12, WQUser, nullptr);
}

std::optional<std::string> WQTwitterEngine::checkUserCredentials() {
    return sendRequest("GET", "account/verify_credentials.xml", {}, std::nullopt, 20, WQUser, nullptr);
}

std::optional<std::string> WQTwitterEngine::endUserSession() {
    // The generic response type makes connectionReceivedResponse finish the request as soon as a
    // good status arrives, without waiting for a body.
    return sendRequest("GET", "account/end_session", {}, std::nullopt, 20, WQGeneric, nullptr);
}

std::optional<std::string> WQTwitterEngine::getRateLimitStatus() {
    return sendRequest("GET", "account/rate_limit_status.xml", {}, std::nullopt, 23, WQMiscellaneous, nullptr);
}

std::optional<std::string> WQTwitterEngine::testService() {
    return sendRequest("GET", "help/test.xml", {}, std::nullopt, 20, WQMiscellaneous, nullptr);
}

std::optional<std::string> WQTwitterEngine::getImageAtURL(const std::string& address) {
    // The address is used whole, not under baseURL. Bypassing sendRequest also means that no
    // client headers or Authorization header are added. The bytes arrive through imageReceived.
    URLRequest request(address);
    request.cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kRequestTimeout;
    return startConnection(request, 32, WQImage, nullptr);
}

// ---- replies ----

void WQTwitterEngine::finishConnection(const std::string& identifier) {
    // Ends a request early, so the connection is cancelled to stop the rest of its body. If the
    // delegate has already closed it during an earlier call, nothing happens here.
    if (auto connection = take(identifier)) {
        connection->cancel();
        tell([&](WQTwitterEngineDelegate& d) { d.connectionFinished(identifier); });
    }
}

void WQTwitterEngine::connectionReceivedResponse(WQTwitterHTTPURLConnection& connection,
                                                 const HTTPURLResponse& response) {
    // Bytes gathered before this response must not be mixed with its own body.
    connection.resetDataLength();
    // The delegate may close this connection during the calls below, which drops the map's
    // reference; this one keeps the object valid to the end.
    auto keep = connection.shared_from_this();
    const std::string identifier = connection.identifier();
    const int status = response.statusCode;
    // An HTTP error ends the request here and its body is never parsed. A 404 becomes an error
    // with code 404, given first to the completion, then to requestFailed, and connectionFinished
    // follows. An ordinary 200 that expects data matches neither branch and goes on loading.
    if (status >= 400) {
        const Error error(kTwitterHTTPErrorDomain, status);
        connection.complete(error);
        tell([&](WQTwitterEngineDelegate& d) { d.requestFailed(identifier, error); });
        finishConnection(identifier);
    } else if (status == 304 || connection.responseType() == WQGeneric) {
        connection.complete(std::nullopt);
        tell([&](WQTwitterEngineDelegate& d) { d.requestSucceeded(identifier); });
        // Not modified means there is no body to parse, so an empty list is delivered through the
        // usual result call, such as statusesReceived. An image request gets no such call.
        if (status == 304) parsingSucceededForRequest(identifier, connection.responseType(), {});
        finishConnection(identifier);
    }
}

// Covers failures of the connection itself, as opposed to HTTP error statuses. It has already
// ended, so it is removed without a cancel.
void WQTwitterEngine::connectionFailed(WQTwitterHTTPURLConnection& connection, const Error& error) {
    auto keep = connection.shared_from_this();
    const std::string identifier = connection.identifier();
    connection.complete(error);
    tell([&](WQTwitterEngineDelegate& d) { d.requestFailed(identifier, error); });
    if (take(identifier)) tell([&](WQTwitterEngineDelegate& d) { d.connectionFinished(identifier); });
}

void WQTwitterEngine::connectionFinishedLoading(WQTwitterHTTPURLConnection& connection) {
    const std::string identifier = connection.identifier();
    auto keep = connection.shared_from_this();
    // Success is reported before parsing, so requestSucceeded says only that the transfer worked.
    // If the XML then proves bad, requestFailed can follow for the same identifier.
    connection.complete(std::nullopt);
    tell([&](WQTwitterEngineDelegate& d) { d.requestSucceeded(identifier); });
    const std::string data = connection.data();
    const int requestType = connection.requestType();
    // The parser reports back through this reference. shared_from_this throws if no shared_ptr
    // owns the engine.
    auto self = std::static_pointer_cast<WQTwitterParserDelegate>(shared_from_this());
    switch (connection.responseType()) {
        // The single and list forms share a parser, which is also given the response type.
        case WQStatuses:
        case WQStatus:
            WQTwitterXMLParser::parserWithXML<WQTwitterStatusesParser>(data, self, identifier, requestType,
                                                                       connection.responseType());
            break;
        case WQUsers:
        case WQUser:
            WQTwitterXMLParser::parserWithXML<WQTwitterUsersParser>(data, self, identifier, requestType,
                                                                    connection.responseType());
            break;
        case WQDirectMessages:
        case WQDirectMessage:
            WQTwitterXMLParser::parserWithXML<WQTwitterMessagesParser>(data, self, identifier, requestType,
                                                                       connection.responseType());
            break;
        case WQMiscellaneous:
            WQTwitterXMLParser::parserWithXML<WQTwitterMiscParser>(data, self, identifier, requestType,
                                                                   connection.responseType());
            break;
        case WQImage: {
            // Image data skips the parsers and goes straight to the delegate as raw bytes.
            const Data bytes(data.begin(), data.end());
            tell([&](WQTwitterEngineDelegate& d) { d.imageReceived(bytes, identifier); });
            break;
        }
        default:
            break;
    }
    // The delegate may have closed the request during one of the calls above; take then finds
    // nothing and connectionFinished is not repeated.
    if (take(identifier)) tell([&](WQTwitterEngineDelegate& d) { d.connectionFinished(identifier); });
}

std::optional<URLCredential> WQTwitterEngine::credentialForChallenge(const URLAuthenticationChallenge& challenge) const {
    // Offers the stored name and password for the first challenge only. After a refusal the same
    // pair would be refused again, so nothing is offered.
    if (username_ && password_ && challenge.previousFailureCount == 0) return URLCredential{*username_, *password_};
    return std::nullopt;
}

// Serves both parser results and the empty list of a 304 reply. A single status, user or message
// uses the same delegate call as a list, so receivers handle an array in either case. Generic and
// image types have no call here.
void WQTwitterEngine::parsingSucceededForRequest(const std::string& identifier, int responseType,
                                                 const Value::Array& parsedObjects) {
    tell([&](WQTwitterEngineDelegate& d) {
        switch (responseType) {
            case WQStatuses:
            case WQStatus: d.statusesReceived(parsedObjects, identifier); break;
            case WQUsers:
            case WQUser: d.userInfoReceived(parsedObjects, identifier); break;
            case WQDirectMessages:
            case WQDirectMessage: d.directMessagesReceived(parsedObjects, identifier); break;
            case WQMiscellaneous: d.miscInfoReceived(parsedObjects, identifier); break;
            default: break;
        }
    });
}

// The completion has already run without an error by the time parsing starts, so only the delegate
// learns of this failure.
void WQTwitterEngine::parsingFailedForRequest(const std::string& identifier, int, const Error& error) {
    tell([&](WQTwitterEngineDelegate& d) { d.requestFailed(identifier, error); });
}

}  // namespace mv

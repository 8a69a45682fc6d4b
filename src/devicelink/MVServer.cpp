#include "devicelink/MVServer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <tuple>

#include "devicelink/HTTPURL.h"
#include "devicelink/PeerNetwork.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/network/TXTRecord.h"

namespace mv {

MVServer::MVServer(const std::vector<std::string>& supportedControllerNames) : supportedControllers_{"session"} {
    supportedControllers_.insert(supportedControllers_.end(), supportedControllerNames.begin(),
                                 supportedControllerNames.end());
}

MVServer::~MVServer() {
    for (const auto& socket : unsessionedSockets_) socket->setDelegate({});
    for (const auto& socket : closingSockets_) socket->setDelegate({});
    if (serverSocket_) serverSocket_->setDelegate({});
}

// ---- Running and stopping

void MVServer::run() {
    if (serverSocket_) return;
    serverSocket_ = MVSocket::socket(weak_from_this());
    // A peer that found the server keeps reaching it across a stop (a minimised window, a modal
    // screen): the port it had, unless another program took it meanwhile. A failed listen keeps
    // the socket: the server counts as running until it is stopped.
    if ((port_ == 0 || !serverSocket_->acceptOnPort(port_)) && !serverSocket_->acceptOnPort(0)) return;
    port_ = serverSocket_->localPort();
    netService_ = std::make_shared<NetService>("", kMVServerServiceType, defaultLocalName(), serverSocket_->localPort());
    refreshTXTRecord();
    netService_->publish();
}

void MVServer::stop() {
    auto self = shared_from_this();
    const auto sessions = sessions_;
    for (const auto& [id, session] : sessions) session->forceCloseSession();
    sessions_.clear();
    // From here on the connections of this run are served no more.
    ++run_;
    const auto sockets = std::move(unsessionedSockets_);
    unsessionedSockets_.clear();
    for (const auto& socket : sockets) {
        // A reply queued as the connection was handed back still goes out.
        if (socket->unsentByteCount() > 0) {
            closeAfterWriting(socket);
            continue;
        }
        socket->setDelegate({});
        socket->disconnect();
    }
    if (serverSocket_) {
        serverSocket_->setDelegate({});
        serverSocket_->disconnect();
        serverSocket_.reset();
    }
    if (netService_) {
        netService_->setDelegate({});
        netService_->stop();
        netService_.reset();
    }
}

bool MVServer::servesConnection(const std::shared_ptr<MVSocket>& socket) const {
    if (!serverSocket_) return false;
    const auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& connection) {
        return connection.socket.lock() == socket;
    });
    return it != connections_.end() && it->run == run_;
}

void MVServer::closeAfterWriting(const std::shared_ptr<MVSocket>& socket) {
    std::erase(unsessionedSockets_, socket);
    socket->setRetainedUserData(nullptr);
    socket->setDelegate(weak_from_this());
    if (!socket->isOpen()) return;
    socket->disconnectAfterWriting();
    if (std::find(closingSockets_.begin(), closingSockets_.end(), socket) == closingSockets_.end())
        closingSockets_.push_back(socket);
}

void MVServer::refreshTXTRecord() {
    if (!netService_) return;
    TXTRecordDictionary record;
    for (const auto& [key, value] : dictionaryForServiceTextRecord()) record[key] = Data(value.begin(), value.end());
    netService_->setTXTRecordData(dataFromTXTRecordDictionary(record));
}

std::map<std::string, std::string> MVServer::dictionaryForServiceTextRecord() const {
    std::map<std::string, std::string> record{
        {"UniqueIdentifier", uniqueIdentifier()},
        {"LocalName", defaultLocalName()},
        {"Platform", platform()},
        {"APIVersion", APIVersion()},
        {"AppName", applicationName()},
        {"displayProfileName", displayProfileName_.value_or("Default")},
    };
    if (std::optional<std::string> address = MACAddress()) record["MACAddress"] = *address;
    std::string controllers;
    for (const std::string& name : supportedControllers_) controllers += (controllers.empty() ? "" : ",") + name;
    record["controllers"] = controllers;
    if (displayProfileDate_) {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%f", displayProfileDate_->secondsSinceReferenceDate);
        record["displayProfileDate"] = seconds;
    } else {
        record["displayProfileDate"] = "0";
    }
    return record;
}

// ---- Connections between requests

bool MVServer::isUnsessioned(const std::shared_ptr<MVSocket>& socket) const {
    return std::find(unsessionedSockets_.begin(), unsessionedSockets_.end(), socket) != unsessionedSockets_.end();
}

void MVServer::onSocketDidAcceptNewSocket(const std::shared_ptr<MVSocket>&, const std::shared_ptr<MVSocket>& newSocket) {
    unsessionedSockets_.push_back(newSocket);
}

bool MVServer::onSocketWillConnect(const std::shared_ptr<MVSocket>& socket) {
    std::erase_if(connections_, [](const Connection& connection) {
        const auto open = connection.socket.lock();
        return !open || !open->isOpen();
    });
    std::string host = socket->connectedHost();
    std::string network = networkOfHost(host);
    size_t placed = 0, fromNetwork = 0;
    for (const Connection& connection : connections_)
        if (!connection.placeGiven) {
            ++placed;
            fromNetwork += connection.network == network;
        }
    // A full network makes room among its own connections, a full server among all.
    const bool networkFull = fromNetwork >= maxConnectionsPerNetwork_;
    // Connections closing after their last reply may hold a few places more, no further.
    const bool refused = (networkFull || placed >= maxConnections_) &&
                         (connections_.size() >= maxConnections_ + maxConnections_ / 8 ||
                          cameBackLately(networkFull ? host : network) ||
                          !closeConnectionToMakeRoom(socket, networkFull ? &network : nullptr));
    if (refused) {
        std::erase(unsessionedSockets_, socket);
        noteTurnedAway(true);
        return false;
    }
    connections_.push_back({socket, std::move(host), std::move(network), run_});
    // A connection that sends no whole request head in time is closed (the head's deadline).
    readRequestHead(socket);
    return true;
}

bool MVServer::cameBackLately(const std::string& key) {
    const double now = Clock::current().now().secondsSinceReferenceDate;
    while (!roomMadeOrder_.empty() && now - roomMadeOrder_.front().second.secondsSinceReferenceDate >= kComebackInterval) {
        const auto& [oldKey, date] = roomMadeOrder_.front();
        if (auto it = roomMade_.find(oldKey); it != roomMade_.end() && it->second == date) roomMade_.erase(it);
        roomMadeOrder_.pop_front();
    }
    return roomMade_.contains(key);
}

void MVServer::rememberSessionHost(const std::string& host) {
    const double now = Clock::current().now().secondsSinceReferenceDate;
    sessionHosts_[host] = now;
    sessionHostOrder_.emplace_back(host, now);
    // The least recent goes past the bound; entries of a host that opened again later are stale.
    while (!sessionHostOrder_.empty()) {
        const auto& [oldHost, when] = sessionHostOrder_.front();
        const auto it = sessionHosts_.find(oldHost);
        const bool stale = it == sessionHosts_.end() || it->second != when;
        if (!stale && sessionHosts_.size() <= kMostRememberedSessionHosts &&
            sessionHostOrder_.size() <= 2 * kMostRememberedSessionHosts)
            break;
        if (!stale) sessionHosts_.erase(it);
        sessionHostOrder_.pop_front();
    }
}

void MVServer::rememberRoomMade(const std::string& key) {
    const Date now = Clock::current().now();
    roomMadeOrder_.emplace_back(key, now);
    roomMade_[key] = now;
    // Peers with ever new addresses are forgotten first, past a bound: only they could fill it.
    if (roomMadeOrder_.size() > 8 * kMaxConnections) {
        const auto& [oldKey, date] = roomMadeOrder_.front();
        if (auto it = roomMade_.find(oldKey); it != roomMade_.end() && it->second == date) roomMade_.erase(it);
        roomMadeOrder_.pop_front();
    }
}

// Candidates owe their peer nothing: connections between requests, and those inside a body,
// which are answered 503. First one with nothing left to write (one with a reply going out is
// written out first). Across the server, then one of an address that never had a session, then
// one that carries no open session (it has not sent a whole request, or sent nothing that opened
// one); then one of the network holding the most connections, there of the address holding the
// most, the one that has gone longest without progress: a peer that opens many connections closes
// its own. Within a network, one of the address holding the most, an idle session first (it may
// stay quiet for as long as sessions live), the one longest without progress. A connection not
// answered yet, and not inside a body, is no candidate, but for a newcomer of an address that had a session, and then
// only one of an address that never had: newcomers of ever new addresses would end each other
// before any is served; nor, for a newcomer never served, one of an address holding only one
// place whose session is in use (did work): churn from ever new addresses cannot end a peer's one
// session, while a server full of single sessions that do nothing still gives way to a device
// that never had one. The peers the delegate keeps are no candidates, but to their own address's
// newcomers.
bool MVServer::closeConnectionToMakeRoom(const std::shared_ptr<MVSocket>& except, const std::string* network) {
    std::map<std::string, size_t> perNetwork, perHost;
    for (const Connection& connection : connections_)
        if (!connection.placeGiven) {
            ++perNetwork[connection.network];
            ++perHost[connection.host];
        }
    const std::string newcomer = except ? except->connectedHost() : std::string();
    const bool newcomerHadSession = hadSession(newcomer);
    const auto delegate = delegate_.lock();
    std::map<std::string, bool> kept;
    const auto keeps = [&](const std::string& host) {
        const auto [it, added] = kept.try_emplace(host, false);
        if (added && delegate) it->second = delegate->serverKeepsPlaceOfHost(*this, host);
        return it->second;
    };
    std::set<std::shared_ptr<MVSocket>> candidates(unsessionedSockets_.begin(), unsessionedSockets_.end());
    for (const BodyReservation& body : bodies_)
        if (auto socket = body.socket.lock()) candidates.insert(socket);
    std::shared_ptr<MVSocket> chosen;
    Connection* chosenConnection = nullptr;
    std::tuple<bool, bool, size_t, size_t, size_t, double> chosenRank;
    for (Connection& connection : connections_) {
        const auto socket = connection.socket.lock();
        if (!socket || socket == except || connection.placeGiven || !candidates.contains(socket)) continue;
        if (network && connection.network != *network) continue;
        if (socket->isClosing()) continue;  // going already
        const bool servedHost = hadSession(connection.host);
        // (One inside a body is told why it gives way: it is no connection ended unanswered.)
        if (!connection.answered && !socket->retainedUserData() && (!newcomerHadSession || servedHost)) continue;
        if (connection.host != newcomer && keeps(connection.host)) continue;
        bool established = false, inUse = false;
        if (const auto& id = socket->associatedSessionID())
            if (auto it = sessions_.find(*id); it != sessions_.end()) {
                if (it->second->holdsConnection()) continue;
                established = it->second->isOpen();
                inUse = it->second->didWork();
            }
        // A newcomer never served takes no place from a peer holding only one whose session is in
        // use (but of one whose last reply still goes out: it closes once that is out).
        if (!network && !newcomerHadSession && perHost[connection.host] < 2 && inUse && socket->unsentByteCount() == 0)
            continue;
        const bool nothingToWrite = socket->unsentByteCount() == 0;
        const double idle = -socket->lastActivityDate().secondsSinceReferenceDate;
        const auto rank = network ? std::tuple(nothingToWrite, false, perHost[connection.host],
                                               size_t(established && isUnsessioned(socket)), size_t(0), idle)
                                  : std::tuple(nothingToWrite, !servedHost, size_t(!established),
                                               perNetwork[connection.network], perHost[connection.host], idle);
        if (!chosen || rank > chosenRank) {
            chosen = socket;
            chosenConnection = &connection;
            chosenRank = rank;
        }
    }
    if (!chosen) return false;
    noteTurnedAway(false);
    // The one that gave way is held back from coming at once to end another's in turn, unless it
    // is a peer that had a session and gave way to another address: that one churns nothing.
    if (!hadSession(chosenConnection->host) || chosenConnection->host == newcomer)
        rememberRoomMade(network ? chosenConnection->host : chosenConnection->network);
    // One that still has a reply to write keeps its descriptor a while, but not its place.
    chosenConnection->placeGiven = true;
    if (chosen->retainedUserData())
        refuseBody(chosen, "The device had to make room for other connections; send again shortly.");
    else if (chosen->unsentByteCount() > 0)
        closeAfterWriting(chosen);
    else
        chosen->disconnect();  // reported back here: its session ends and it leaves the lists
    return true;
}

void MVServer::noteTurnedAway(bool refused) {
    ++(refused ? refusedSinceLog_ : closedSinceLog_);
    const Date now = Clock::current().now();
    if (lastRefusalLog_ && now.secondsSinceReferenceDate - lastRefusalLog_->secondsSinceReferenceDate < 1.0) return;
    logSystemf("Device link: %zu connections refused and %zu others closed to make room "
               "(at most %zu open, %zu from one network)",
               refusedSinceLog_, closedSinceLog_, maxConnections_, maxConnectionsPerNetwork_);
    refusedSinceLog_ = 0;
    closedSinceLog_ = 0;
    lastRefusalLog_ = now;
}

size_t MVServer::unsentReplyBytes() const {
    size_t unsent = 0;
    for (const Connection& connection : connections_)
        if (const auto socket = connection.socket.lock()) unsent += socket->unsentByteCount();
    return unsent;
}

size_t MVServer::openConnectionCount() const {
    return size_t(std::count_if(connections_.begin(), connections_.end(), [](const Connection& connection) {
        const auto socket = connection.socket.lock();
        return socket && socket->isOpen();
    }));
}

MVServer::BodyRoom MVServer::reserveBodyBytes(const std::shared_ptr<MVSocket>& socket, size_t length,
                                               const char*& reason) {
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](const BodyReservation& body) { return body.key == socket.get(); });
    if (it == bodies_.end()) {
        std::string host = socket->connectedHost();
        std::string network = networkOfHost(host);
        bodies_.push_back({socket.get(), socket, std::move(host), std::move(network), 0, Clock::current().now(), {}});
        it = std::prev(bodies_.end());
    }
    if (it->length > 0) return BodyRoom::Reserved;
    const std::string host = it->host, network = it->network;
    size_t held = 0;
    for (const BodyReservation& body : bodies_)
        if (body.network == network) held += body.length;
    const size_t networkShort = length - std::min(length, kMaxBufferedBodyBytesPerPeer - std::min(held, kMaxBufferedBodyBytesPerPeer));
    const size_t short_ = length - std::min(length, kMaxBufferedBodyBytes - bufferedBodyBytes_);
    if (networkShort > 0 || short_ > 0) {
        reason = networkShort > 0 ? "Uploads from your network already fill its share; send again once they are done."
                                  : "Uploads from other devices fill the room for uploads; send again shortly.";
        // As for places: a body that gave way and comes back at once takes no other's room.
        std::vector<std::shared_ptr<MVSocket>> givingWay;
        // The network's own bodies make its room first; what they free is free in the whole bound too.
        size_t freed = 0;
        if ((networkShort > 0 && (cameBackLately(uploadKey(host)) ||
                                  !chooseBodiesToGiveWay(&network, networkShort, socket.get(), givingWay, freed))) ||
            (short_ > freed && (cameBackLately(uploadKey(network)) ||
                                !chooseBodiesToGiveWay(nullptr, short_ - freed, socket.get(), givingWay, freed)))) {
            bodies_.erase(it);
            return BodyRoom::Refused;
        }
        // Room is taken from others only for a body that shows it brings its bytes.
        if (socket->bufferedByteCount() < std::min(length, MVSocket::kMaxIdleBuffer)) return BodyRoom::AwaitBytes;
        const size_t ofNetwork = networkShort > 0 ? givingWay.size() : 0;
        for (size_t i = 0; i < givingWay.size(); ++i) {
            const auto body = std::find_if(bodies_.begin(), bodies_.end(), [&](const BodyReservation& b) { return b.key == givingWay[i].get(); });
            if (body != bodies_.end()) rememberRoomMade(uploadKey(i < ofNetwork ? body->host : body->network));
            refuseBody(givingWay[i], "The device gave this upload's room to uploads of other devices; send again shortly.");
        }
        it = std::find_if(bodies_.begin(), bodies_.end(), [&](const BodyReservation& body) { return body.key == socket.get(); });
    }
    it->length = length;
    it->began = Clock::current().now();
    it->progress.clear();
    bufferedBodyBytes_ += length;
    return BodyRoom::Reserved;
}

std::string MVServer::uploadKey(const std::string& peer) { return "uploads of " + peer; }

void MVServer::noteBodyProgress(const MVSocket* socket, size_t done) {
    const auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](const BodyReservation& body) { return body.key == socket; });
    if (it == bodies_.end() || it->length == 0) return;
    const double now = Clock::current().now().secondsSinceReferenceDate;
    it->progress.emplace_back(now, done);
    // The oldest kept is the latest at least a window old: the rate is over one window or more.
    while (it->progress.size() > 2 && it->progress[1].first <= now - kRecentBodyWindow) it->progress.pop_front();
}

bool MVServer::chooseBodiesToGiveWay(const std::string* network, size_t needed, const MVSocket* except,
                                     std::vector<std::shared_ptr<MVSocket>>& chosen, size_t& freed) {
    const double now = Clock::current().now().secondsSinceReferenceDate;
    struct Candidate {
        std::shared_ptr<MVSocket> socket;
        size_t length;
        bool young;
        double rate, held;
    };
    std::vector<Candidate> candidates;
    for (BodyReservation& body : bodies_) {
        if (body.length == 0 || body.key == except || (network && body.network != *network)) continue;
        auto socket = body.socket.lock();
        if (!socket || socket->isClosing() || std::find(chosen.begin(), chosen.end(), socket) != chosen.end()) continue;
        size_t done = 0;
        socket->progressOfReadReturningTag(nullptr, &done, nullptr);
        // What it brings now, not since it began: a burst long ago earns nothing.
        const double held = now - body.began.secondsSinceReferenceDate;
        const auto [since, doneThen] = body.progress.empty() ? std::pair(body.began.secondsSinceReferenceDate, size_t(0))
                                                             : body.progress.front();
        const double span = now - since;
        const size_t brought = done - std::min(done, doneThen);
        // One that has just got its room and shows bytes already is bringing them.
        const double rate = span > 0 ? double(brought) / span : brought > 0 ? std::numeric_limits<double>::infinity() : 0;
        noteBodyProgress(socket.get(), done);
        candidates.push_back({std::move(socket), body.length, held < kBodyTurn, rate, held});
    }
    // In turn: those that got their room lately last, then those bringing least now, then the
    // one that has held its room longest.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.young != b.young) return b.young;
        return a.rate != b.rate ? a.rate < b.rate : a.held > b.held;
    });
    size_t taken = 0, count = 0;
    while (taken < needed && count < candidates.size()) taken += candidates[count++].length;
    if (taken < needed) return false;  // none gives way when not enough can
    for (size_t i = 0; i < count; ++i) chosen.push_back(candidates[i].socket);
    freed += taken;
    return true;
}

void MVServer::refuseBody(const std::shared_ptr<MVSocket>& socket, const char* reason) {
    socket->setRetainedUserData(nullptr);  // its bytes are released now
    releaseBodyBytes(socket.get());
    MVServerSession::refuseWithReason(socket, reason);
}

void MVServer::releaseBodyBytes(const MVSocket* socket) {
    const auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](const BodyReservation& body) { return body.key == socket; });
    if (it == bodies_.end()) return;
    bufferedBodyBytes_ -= std::min(it->length, bufferedBodyBytes_);
    bodies_.erase(it);
}

// The socket's userData is 1 while a head read is queued, so that bytes arriving meanwhile do not
// queue a second one.
void MVServer::readRequestHead(const std::shared_ptr<MVSocket>& socket) {
    if (socket->userData() == 1) return;
    // Resumed when the peer has taken enough of its replies.
    if (socket->unsentByteCount() > kMaxUnsentReplyBytes) return;
    socket->setUserData(1);
    // Heads are bounded: a longer one closes the connection.
    socket->readDataToData(MVSocket::HTTPHeaderEndData(), MVServerSession::kFirstByteDeadline,
                           NSHTTPMessage::kMaxHeadLength, 0);
}

void MVServer::onSocketDataAvailable(const std::shared_ptr<MVSocket>& socket) {
    if (socket->isClosing()) return;  // its last reply goes out; what it sends is not read
    if (!isUnsessioned(socket)) {
        socket->disconnect();
        return;
    }
    readRequestHead(socket);
}

// A head that brought its first bytes in time has until its deadline, however slowly the rest
// trickles; one that brought none is closed.
TimeInterval MVServer::onSocketShouldTimeoutReadWithTag(const std::shared_ptr<MVSocket>&, long, TimeInterval elapsed,
                                                        size_t bytesDone) {
    return bytesDone > 0 && elapsed < MVServerSession::kRequestHeadDeadline ? MVServerSession::kRequestHeadDeadline - elapsed
                                                                             : 0;
}

void MVServer::onSocketDidReadData(const std::shared_ptr<MVSocket>& socket, const Data& data, long) {
    socket->setUserData(0);
    if (socket->isClosing()) return;
    if (!isUnsessioned(socket)) {
        socket->disconnect();
        return;
    }
    auto request = std::make_shared<NSHTTPMessage>(true);
    const bool parsed = request->appendData(data);
    if (request->hasUnclearFraming()) {
        refuseRequest(socket);
        return;
    }
    // A head that does not parse gets no reply; the next bytes start a new head.
    if (!parsed || !request->isHeaderComplete()) {
        awaitNextRequest(socket);
        return;
    }
    std::erase(unsessionedSockets_, socket);
    handleRequestHead(request, socket);
}

void MVServer::refuseRequest(const std::shared_ptr<MVSocket>& socket) {
    auto reply = NSHTTPMessage::responseWithStatusCode(400, "Bad Request", "HTTP/1.1");
    MVServerSession::writeReply(socket, *reply, false);
}

void MVServer::handleRequestHead(const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVSocket>& socket) {
    std::optional<std::string> path = URLDecodedString(URLPath(request->requestURL()));
    if (path && path->size() > 1 && path->back() == '/') path->pop_back();
    if (path == "/session/open") {
        if (sessions_.size() >= kMaxSessions) endUnreachableSession();
        auto session = std::make_shared<MVServerSession>(weak_from_this());
        sessions_[session->sessionID()] = session;
        if (auto delegate = delegate_.lock()) delegate->serverWillBeginSession(*this, session);
        socket->setAssociatedSessionID(session->sessionID());
        session->receivedRequest(request, socket);
        return;
    }
    const std::optional<std::string>& sessionID = socket->associatedSessionID();
    const std::string* cookie = request->fieldValue("Cookie");
    auto it = sessionID ? sessions_.find(*sessionID) : sessions_.end();
    if (cookie == nullptr || !sessionID || *cookie != *sessionID || it == sessions_.end()) {
        socket->disconnect();  // no reply to a request outside its connection's session
        return;
    }
    auto session = it->second;
    session->receivedRequest(request, socket);
}

void MVServer::endUnreachableSession() {
    std::set<std::string> reachable;
    for (const Connection& connection : connections_)
        if (const auto socket = connection.socket.lock(); socket && socket->isOpen() && socket->associatedSessionID())
            reachable.insert(*socket->associatedSessionID());
    // A session whose open request was never answered has no date: it goes first.
    const auto opened = [](const MVServerSession& session) {
        return session.dateOpened() ? session.dateOpened()->secondsSinceReferenceDate
                                    : -std::numeric_limits<double>::infinity();
    };
    std::shared_ptr<MVServerSession> oldest;
    for (const auto& [id, session] : sessions_)
        if (!reachable.contains(id) && !session->isHandlingRequest() && (!oldest || opened(*session) < opened(*oldest)))
            oldest = session;
    if (oldest) oldest->forceCloseSession();
}

void MVServer::sessionDidFinishWithSocket(const std::shared_ptr<MVServerSession>& session, const std::shared_ptr<MVSocket>& socket) {
    for (Connection& connection : connections_)
        if (connection.socket.lock() == socket) {
            connection.answered = true;
            if (session->isOpen()) rememberSessionHost(connection.host);
        }
    // A connection the peer closed while its request waited (a blocking alert runs the loop
    // nested) has nothing more to say: nobody would ever take it out of the list again.
    if (!socket->isOpen()) {
        socket->setDelegate({});
        onSocketDidDisconnect(socket);
        return;
    }
    // A closing reply, or one sent after a stop: the connection closes once it is out, and no
    // new request of its is read.
    if (socket->isClosing() || !servesConnection(socket)) {
        closeAfterWriting(socket);
        return;
    }
    if (!isUnsessioned(socket)) unsessionedSockets_.push_back(socket);
    socket->setRetainedUserData(nullptr);
    socket->setUserData(0);
    socket->setDelegate(weak_from_this());
    awaitNextRequest(socket);
}

void MVServer::awaitNextRequest(const std::shared_ptr<MVSocket>& socket) {
    // A next request sent before this reply (pipelining) is already here: no readiness will
    // announce it, nor the end of a peer that half-closed while it waited for this reply. A
    // connection without a live session waits no longer than a head's deadline: only a session
    // keeps a quiet connection open (until it expires).
    const std::optional<std::string>& sessionID = socket->associatedSessionID();
    if (socket->bufferedByteCount() > 0 || socket->peerHasEnded() || !sessionID || !sessions_.contains(*sessionID))
        readRequestHead(socket);
}

void MVServer::onSocketDidWriteDataWithTag(const std::shared_ptr<MVSocket>& socket, long) {
    if (isUnsessioned(socket)) awaitNextRequest(socket);
}

void MVServer::onSocketDidDisconnect(const std::shared_ptr<MVSocket>& socket) {
    auto self = shared_from_this();
    const std::optional<std::string> sessionID = socket->associatedSessionID();
    socket->setAssociatedSessionID(std::nullopt);
    socket->setRetainedUserData(nullptr);
    if (sessionID) {
        if (auto it = sessions_.find(*sessionID); it != sessions_.end()) {
            auto session = it->second;
            session->forceCloseSession();
        }
    }
    std::erase(unsessionedSockets_, socket);
    std::erase(closingSockets_, socket);
}

void MVServer::sessionDidExpireOrEnd(const std::shared_ptr<MVServerSession>& session) {
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->serverDidEndSession(*this, session);
    sessions_.erase(session->sessionID());
    // Its quiet connection is now held by nothing.
    for (const auto& socket : std::vector(unsessionedSockets_))
        if (socket->associatedSessionID() == session->sessionID() && socket->isConnected()) awaitNextRequest(socket);
}

}  // namespace mv

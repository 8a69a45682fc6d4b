#pragma once
// The device-to-device server: listens on a port the system chooses (the same one again each
// time it runs, while no other program has taken it), publishes itself as a DNS-SD service of
// type "_divuzeraderir._tcp." whose TXT record describes the device, reads request heads on
// connections between requests, keeps the sessions and tells its delegate when a session begins
// and ends.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/MVServerSession.h"
#include "devicelink/NSHTTPMessage.h"
#include "platform/foundation/Value.h"
#include "platform/network/MVSocket.h"
#include "platform/network/NetService.h"

namespace mv {

class MVServer;

inline constexpr const char* kMVServerServiceType = "_divuzeraderir._tcp.";

class MVServerDelegate {
public:
    virtual ~MVServerDelegate() = default;
    // After the session is stored and before its first request is handled: register controllers here.
    virtual void serverWillBeginSession(MVServer& server, const std::shared_ptr<MVServerSession>& session) = 0;
    // Before the session leaves the table.
    virtual void serverDidEndSession(MVServer& server, const std::shared_ptr<MVServerSession>& session) = 0;
    // The peer at `host` keeps its connections when room is made for others.
    virtual bool serverKeepsPlaceOfHost(MVServer&, const std::string& /*host*/) { return false; }
};

class MVServer : public MVSocketDelegate, public std::enable_shared_from_this<MVServer> {
public:
    // Open connections at most, so that a flood of connections cannot take the descriptors the
    // process needs. A new one beyond it takes the place of a connection that owes its peer
    // nothing: one between requests or inside a request's body (answered 503), one with nothing
    // left to write before one with a reply still going out (written out first, then closed),
    // one of an address that never had a session before one of an address that had, one without
    // an open session before any with one, then of the peer network holding the most
    // connections, of the address holding the most there, the one that has gone longest without
    // moving a byte. Never one whose request is being answered, nor one whose session keeps it
    // (a calibration runs there), nor one of a peer the delegate keeps (the user said YES to
    // it), nor one between requests that has not had its first answer yet, unless the
    // newcomer's address had a session lately and that one's never did: newcomers from ever new
    // addresses cannot end each other before they are served; nor, for a newcomer never served,
    // one of an address holding only one place with nothing left to write whose session did work
    // (MVServerSession::didWork), so that such churn cannot end a peer's one session in use,
    // while places held by sessions that do nothing give way to a device that never had one.
    // Refused when no
    // connection can make room, while the connections still closing hold an eighth more places
    // than these, or when its network had a connection ended to make room within
    // kComebackInterval.
    static constexpr size_t kMaxConnections = 512;
    // Open connections at most from one peer network (an address, an IPv6 address by its /64 or
    // its link: one machine may hold many of those). Beyond it a new one takes the place of a
    // connection of its network that owes its peer nothing: of the address holding the most
    // there, an idle session before anything else, the one longest without progress; so that one
    // address cannot shut out the other devices of its network. Refused when none can, or when
    // its address had a connection ended so within kComebackInterval.
    static constexpr size_t kMaxConnectionsPerNetwork = 32;
    // A peer whose connection was ended to make room and that comes back at once must not end
    // another's in turn (which would come back too, and so on without end): for this long after
    // one of its connections gave way, a network (an address, within its network) makes no room
    // for its newcomers, which are refused while there is none. A peer that had a session and
    // gave way to another address's newcomer is spared this: it churns nothing.
    static constexpr TimeInterval kComebackInterval = 5.0;
    // Request body bytes being read at most, across all connections, and by the bodies from one
    // peer network: a body that would pass a bound takes the room of other bodies (of its
    // network, for the network's bound), but only once it shows that it brings its bytes
    // (MVSocket::kMaxIdleBuffer of them, or all, are here). Whatever their speed, bodies give way
    // in turn: those that got their room within kBodyTurn last, then those bringing least now
    // (over the last kRecentBodyWindow), then the one that has held its room longest; so that
    // a few bodies, however fast, or fast once and trickling since, cannot hold the room while
    // newcomers wait. Each body that gives way is answered 503 and its connection closed; for
    // kComebackInterval its network (its address, when it gave way within its network) takes no
    // room from others. A newcomer that brings nothing within MVServerSession::kFirstByteDeadline
    // while room is short, or for which no body can give way, is answered 503. So neither a few
    // slow peers nor many small ones hold the rest out.
    static constexpr size_t kMaxBufferedBodyBytes = 64 * 1024 * 1024;
    static constexpr size_t kMaxBufferedBodyBytesPerPeer = kMaxBufferedBodyBytes / 4;
    static constexpr TimeInterval kBodyTurn = 5.0;
    static constexpr TimeInterval kRecentBodyWindow = 5.0;
    // Addresses remembered as having had a session, at most; the least recent forgotten first.
    static constexpr size_t kMostRememberedSessionHosts = 4 * kMaxConnections;
    // Live sessions at most. A session is reachable only over the connection that opened it, and
    // a new "/session/open" there leaves the earlier one unreachable until it expires: past this
    // count such a session is ended, so that opens repeated on one connection cannot pile up.
    static constexpr size_t kMaxSessions = 2 * kMaxConnections;
    // Reply bytes a connection may leave untaken: past them its next requests wait unread (in a
    // bounded buffer, then in the peer's own), so that a peer that sends and never reads cannot
    // make the replies pile up.
    static constexpr size_t kMaxUnsentReplyBytes = 64 * 1024;
    static void setMainServer(std::shared_ptr<MVServer> server);
    static std::shared_ptr<MVServer> mainServer();

    // The values of the TXT record.
    static const std::string& uniqueIdentifier();
    static std::string defaultLocalName();
    static std::string platform();
    static std::optional<std::string> MACAddress();
    static std::string APIVersion();
    static std::string applicationName();

    // Controllers ["session"], then the given names in their order.
    explicit MVServer(const std::vector<std::string>& supportedControllerNames = {});
    ~MVServer();

    void run();
    // Ends the sessions and closes the connections between requests; a connection with a reply
    // still to write closes once it is out (unsentReplyBytes counts it until then). Connections
    // inside a request get their reply with "Connection: close", however late, and are closed
    // once it is out: a stopped server serves nothing more on them, even once it runs again.
    void stop();
    bool isRunning() const { return serverSocket_ != nullptr; }
    // The server runs and the connection is one of this run's.
    bool servesConnection(const std::shared_ptr<MVSocket>& socket) const;
    void refreshTXTRecord();
    std::map<std::string, std::string> dictionaryForServiceTextRecord() const;

    std::shared_ptr<MVServerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVServerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<std::string>& displayProfileName() const { return displayProfileName_; }
    void setDisplayProfileName(std::optional<std::string> name) { displayProfileName_ = std::move(name); }
    const std::optional<Date>& displayProfileDate() const { return displayProfileDate_; }
    void setDisplayProfileDate(std::optional<Date> date) { displayProfileDate_ = date; }

    // The running state, for callers and tests: the listening socket and the published service.
    const std::shared_ptr<MVSocket>& serverSocket() const { return serverSocket_; }
    const std::shared_ptr<NetService>& netService() const { return netService_; }
    const std::vector<std::string>& supportedControllers() const { return supportedControllers_; }
    size_t sessionCount() const { return sessions_.size(); }
    // Connections waiting for a request head outside any request.
    size_t unsessionedConnectionCount() const { return unsessionedSockets_.size(); }
    // Reply bytes queued on all connections, those closing after a stop included, that the
    // kernel has not taken yet.
    size_t unsentReplyBytes() const;
    // Open connections, those still closing included.
    size_t openConnectionCount() const;
    size_t maxConnections() const { return maxConnections_; }
    void setMaxConnections(size_t count) { maxConnections_ = count; }
    size_t maxConnectionsPerNetwork() const { return maxConnectionsPerNetwork_; }
    void setMaxConnectionsPerNetwork(size_t count) { maxConnectionsPerNetwork_ = count; }

    // Room for a body of `length` bytes about to be read on `socket`: once reserved its bytes
    // count against the bounds until released. When they would pass them: reserved once other
    // bodies gave way; to wait while the body has not shown its bytes yet; refused when no body
    // can give way. `reason` says why it is not reserved.
    enum class BodyRoom { Reserved, AwaitBytes, Refused };
    BodyRoom reserveBodyBytes(const std::shared_ptr<MVSocket>& socket, size_t length, const char*& reason);
    // Also ends the wait of one not reserved.
    void releaseBodyBytes(const MVSocket* socket);
    // Bytes read so far of the body on `socket`, noted as they come, for its recent rate.
    void noteBodyProgress(const MVSocket* socket, size_t done);
    size_t bufferedBodyBytes() const { return bufferedBodyBytes_; }

    // Called by a session after it queued a reply, and when it ends.
    void sessionDidFinishWithSocket(const std::shared_ptr<MVServerSession>& session,
                                    const std::shared_ptr<MVSocket>& socket);
    void sessionDidExpireOrEnd(const std::shared_ptr<MVServerSession>& session);

    void onSocketDidAcceptNewSocket(const std::shared_ptr<MVSocket>& listener,
                                    const std::shared_ptr<MVSocket>& newSocket) override;
    bool onSocketWillConnect(const std::shared_ptr<MVSocket>& socket) override;
    void onSocketDataAvailable(const std::shared_ptr<MVSocket>& socket) override;
    void onSocketDidReadData(const std::shared_ptr<MVSocket>& socket, const Data& data, long tag) override;
    void onSocketDidWriteDataWithTag(const std::shared_ptr<MVSocket>& socket, long tag) override;
    void onSocketDidDisconnect(const std::shared_ptr<MVSocket>& socket) override;
    TimeInterval onSocketShouldTimeoutReadWithTag(const std::shared_ptr<MVSocket>& socket, long tag,
                                                  TimeInterval elapsed, size_t bytesDone) override;

private:
    bool isUnsessioned(const std::shared_ptr<MVSocket>& socket) const;
    // Of `network` only when given.
    bool closeConnectionToMakeRoom(const std::shared_ptr<MVSocket>& except, const std::string* network);
    // `key` (a network, or an address; for bodies, uploadKey of one) had a connection or a body
    // ended to make room lately.
    bool cameBackLately(const std::string& key);
    static std::string uploadKey(const std::string& peer);
    void rememberRoomMade(const std::string& key);
    // Kept until it closed, once what is queued for it has gone out.
    void closeAfterWriting(const std::shared_ptr<MVSocket>& socket);
    // A body being read gives way: answered 503 with `reason`, its bytes given back.
    void refuseBody(const std::shared_ptr<MVSocket>& socket, const char* reason);
    void noteTurnedAway(bool refused);
    // The address had a session lately.
    bool hadSession(const std::string& host) const { return sessionHosts_.contains(host); }
    void rememberSessionHost(const std::string& host);
    void readRequestHead(const std::shared_ptr<MVSocket>& socket);
    void awaitNextRequest(const std::shared_ptr<MVSocket>& socket);
    void refuseRequest(const std::shared_ptr<MVSocket>& socket);
    void handleRequestHead(const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVSocket>& socket);
    // Ends the unreachable session opened the longest ago, one that is inside no request.
    void endUnreachableSession();

    std::shared_ptr<NetService> netService_;
    std::shared_ptr<MVSocket> serverSocket_;
    // The port of the last run that listened; 0 before the first.
    uint16_t port_ = 0;
    std::vector<std::shared_ptr<MVSocket>> unsessionedSockets_;
    // Connections that close once their last reply is out, kept until they have.
    std::vector<std::shared_ptr<MVSocket>> closingSockets_;
    // Every accepted connection with its peer's address, to count the open ones, and the run
    // of the server that accepted it.
    struct Connection {
        std::weak_ptr<MVSocket> socket;
        std::string host;
        std::string network;  // the host, or an IPv6 host's /64 network
        unsigned run;
        // Its place went to a newcomer while it still closes (its reply going out): it counts
        // against the places no more, nor can it make room again.
        bool placeGiven = false;
        // A reply went out on it: it is no longer a newcomer.
        bool answered = false;
    };
    std::vector<Connection> connections_;
    unsigned run_ = 0;  // counts the stops
    size_t maxConnections_ = kMaxConnections;
    size_t maxConnectionsPerNetwork_ = kMaxConnectionsPerNetwork;
    size_t bufferedBodyBytes_ = 0;
    // Whose connections or bodies gave way lately (kComebackInterval), oldest first, and the
    // last time each did.
    std::deque<std::pair<std::string, Date>> roomMadeOrder_;
    std::map<std::string, Date> roomMade_;
    struct BodyReservation {
        const MVSocket* key;
        std::weak_ptr<MVSocket> socket;
        std::string host, network;
        size_t length;  // 0 while it waits for room
        Date began;  // of its wait, then of its room
        // (when, bytes read by then), the oldest at least kRecentBodyWindow old once it can be.
        std::deque<std::pair<double, size_t>> progress;
    };
    // The bodies being read, and those waiting for room.
    std::vector<BodyReservation> bodies_;
    // The bodies, of `network` when given, not in `chosen` nor `except`, that give way to free
    // `needed` bytes, added to `chosen` and their bytes to `freed`, in their turn (kBodyTurn);
    // false (nothing added) when they cannot free enough.
    bool chooseBodiesToGiveWay(const std::string* network, size_t needed, const MVSocket* except,
                               std::vector<std::shared_ptr<MVSocket>>& chosen, size_t& freed);
    // Addresses that had a session, with the last time one opened, and in that order.
    std::map<std::string, double> sessionHosts_;
    std::deque<std::pair<std::string, double>> sessionHostOrder_;
    size_t refusedSinceLog_ = 0;
    size_t closedSinceLog_ = 0;
    std::optional<Date> lastRefusalLog_;
    std::map<std::string, std::shared_ptr<MVServerSession>> sessions_;
    std::vector<std::string> supportedControllers_;
    std::weak_ptr<MVServerDelegate> delegate_;
    std::optional<std::string> displayProfileName_;
    std::optional<Date> displayProfileDate_;
};

}  // namespace mv

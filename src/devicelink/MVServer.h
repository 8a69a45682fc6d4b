#pragma once
// The device-to-device server: listens on a port the system chooses (the same one again each
// time it runs, while no other program has taken it), publishes itself as a DNS-SD service of
// type "_divuzeraderir._tcp." whose TXT record describes the device, reads request heads on
// connections between requests, keeps the sessions and tells its delegate when a session begins
// and ends.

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
};

class MVServer : public MVSocketDelegate, public std::enable_shared_from_this<MVServer> {
public:
    // Open connections at most, so that a flood of connections cannot take the descriptors the
    // process needs: a new one beyond it takes the place of a connection between requests, one
    // without an open session before any with one, of the peer holding the most connections (by
    // address, an IPv6 address by its /64 network), the one idle the longest there; never one
    // whose session keeps it (a calibration or an offer runs there). Refused when no connection
    // can make room.
    static constexpr size_t kMaxConnections = 512;
    // Open connections at most from one peer address; beyond it a new one is closed at once, so
    // that one peer cannot take every place.
    static constexpr size_t kMaxConnectionsPerAddress = 32;
    // Request body bytes being read at most, across all connections, and by the bodies from one
    // peer (an address, an IPv6 address by its /64 network): a body that would pass either is
    // answered 503 before it is read, unless it can take the place of a body of the peer holding
    // the most, which holds more than this peer would with it: that body, the one come the least
    // far, is answered 503 and its connection closed. So a few slow peers cannot hold the rest out.
    static constexpr size_t kMaxBufferedBodyBytes = 64 * 1024 * 1024;
    static constexpr size_t kMaxBufferedBodyBytesPerPeer = kMaxBufferedBodyBytes / 4;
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
    void stop();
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
    // Reply bytes queued on all connections that the kernel has not taken yet.
    size_t unsentReplyBytes() const;
    size_t maxConnections() const { return maxConnections_; }
    void setMaxConnections(size_t count) { maxConnections_ = count; }
    size_t maxConnectionsPerAddress() const { return maxConnectionsPerAddress_; }
    void setMaxConnectionsPerAddress(size_t count) { maxConnectionsPerAddress_ = count; }

    // The bytes of a body about to be read on `socket` count against the bounds until released;
    // false, and nothing counted, when they would pass them and no other body gives way.
    bool reserveBodyBytes(const std::shared_ptr<MVSocket>& socket, size_t length);
    void releaseBodyBytes(const MVSocket* socket);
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
    bool closeConnectionToMakeRoom(const std::shared_ptr<MVSocket>& except);
    void noteTurnedAway(bool refused);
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
    // Every accepted connection with its peer's address, to count the open ones.
    struct Connection {
        std::weak_ptr<MVSocket> socket;
        std::string host;
        std::string network;  // the host, or an IPv6 host's /64 network
    };
    std::vector<Connection> connections_;
    size_t maxConnections_ = kMaxConnections;
    size_t maxConnectionsPerAddress_ = kMaxConnectionsPerAddress;
    size_t bufferedBodyBytes_ = 0;
    struct BodyReservation {
        const MVSocket* key;
        std::weak_ptr<MVSocket> socket;
        std::string network;
        size_t length;
    };
    std::vector<BodyReservation> bodies_;
    // Gives way to a body of `length` from `network`: ends the body of the peer holding the most,
    // when it holds more than `network` would; false when none may be ended.
    bool endBodyToMakeRoom(const std::string& network, size_t length);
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

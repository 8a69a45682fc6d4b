#pragma once
// One client's session on the device-link server: made by "/session/open", named by the cookie
// that every later request of its connection carries; it holds the controller objects that
// answer requests, reads request bodies, dispatches each request by its path and writes the reply.
// It ends on "/session/close", after 300 s without a request (a request whose reply is held, as
// an offer waiting for the user, does not end: the session waits for it), when its connection
// closes (between requests or inside one), or when the server stops.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/MVServerController.h"
#include "devicelink/NSHTTPMessage.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/network/MVSocket.h"

namespace mv {

class MVServer;
class MVServerSession;

// The reply to a request that its handler gives later (once the user answered, once work on
// another thread is done): the handler takes it from MVServerSession::holdReply and returns at
// once, and the connection waits, reading no further request, until the reply is sent. One that
// is dropped unsent goes as "404 Not Found", so that the connection is never left waiting.
class MVHeldReply {
public:
    MVHeldReply(std::shared_ptr<MVServerSession> session, std::shared_ptr<MVSocket> socket, bool keepAlive);
    ~MVHeldReply();
    MVHeldReply(const MVHeldReply&) = delete;
    MVHeldReply& operator=(const MVHeldReply&) = delete;

    // Writes the reply (nullptr: "404 Not Found") and hands the connection back; once only.
    void send(std::shared_ptr<NSHTTPMessage> reply);
    bool isSent() const { return sent_; }
    const std::shared_ptr<MVServerSession>& session() const { return session_; }

private:
    std::shared_ptr<MVServerSession> session_;
    std::shared_ptr<MVSocket> socket_;
    bool keepAlive_;
    bool sent_ = false;
};

// Posted once when a session ends; the object is the session.
inline constexpr const char* MVServerSessionDidCloseNotification = "MVServerSessionDidCloseNotification";

class MVServerSession : public MVServerController,
                        public MVSocketDelegate,
                        public std::enable_shared_from_this<MVServerSession> {
public:
    static constexpr TimeInterval kExpirationInterval = 300.0;
    // Longest request body accepted; a longer "Content-Length" closes the connection.
    static constexpr long kMaxBodyLength = 16 * 1024 * 1024;
    // A request head must be whole this long after the server began waiting for it (when the
    // connection was accepted, when its first bytes came after a reply, or at once for a
    // connection without a live session), however slowly it trickles.
    static constexpr TimeInterval kRequestHeadDeadline = 30.0;
    // A head or a body that has brought no byte this long after the server began waiting for
    // it is ended (a head's connection closed, a body answered 408): a connection that brings
    // nothing holds a place others need.
    static constexpr TimeInterval kFirstByteDeadline = 5.0;
    // After its first kBodyGraceTime seconds a body must keep coming at kMinBodyRate bytes a
    // second on average since then: one that falls behind is answered "408 Request Timeout" and
    // its connection closed, checked every kBodyRateCheckInterval seconds.
    static constexpr TimeInterval kBodyGraceTime = 10.0;
    static constexpr double kMinBodyRate = 16 * 1024;
    static constexpr TimeInterval kBodyRateCheckInterval = 1.0;
    // A reply of which the peer takes nothing for this long closes the connection.
    static constexpr TimeInterval kReplyWriteTimeout = 30.0;

    // Writes a reply with "Connection" (the connection stays open when `keepAlive`, and closes
    // once the reply is out otherwise) and the "Content-Length" of its body.
    static void writeReply(const std::shared_ptr<MVSocket>& socket, NSHTTPMessage& reply, bool keepAlive);
    // Writes "503 Service Unavailable" with `reason` as its text and closes the connection once
    // it is out; bytes the peer still sends are taken unread meanwhile, so that it gets the reply.
    static void refuseWithReason(const std::shared_ptr<MVSocket>& socket, const char* reason);

    explicit MVServerSession(std::weak_ptr<MVServer> server = {});

    std::shared_ptr<MVServer> server() const { return server_.lock(); }
    const std::string& sessionID() const { return sessionID_; }
    void setSessionID(std::string sessionID) { sessionID_ = std::move(sessionID); }
    const std::optional<Date>& dateOpened() const { return dateOpened_; }
    // The address of the peer whose connection opened the session.
    const std::string& peerHost() const { return peerHost_; }
    bool isOpen() const { return isOpen_; }
    // A request of the session is being read or answered.
    bool isHandlingRequest() const { return !usedSockets_.empty(); }
    // Something the user sees runs in the session (a calibration, an offer): its quiet
    // connection is not closed to make room for others.
    bool holdsConnection() const { return holdsConnection_; }
    void setHoldsConnection(bool holds) { holdsConnection_ = holds; }
    // A request of the session did work: an action other than the session's own answered it with
    // success (what a peer gets only once the user let it, or in a calibration the user began).
    bool didWork() const { return didWork_; }

    // The key "session" always names the session itself and cannot be changed; nullptr removes a key.
    void setControllerClassInstance(std::shared_ptr<MVServerController> controller, const std::string& key);
    std::shared_ptr<MVServerController> controllerInstanceForKey(const std::string& key);

    void receivedRequest(const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVSocket>& socket);
    void handleRequest(const std::shared_ptr<NSHTTPMessage>& request, const std::shared_ptr<MVSocket>& socket);
    // True when the reply was written; false when the action held it (holdReply).
    bool handleMethodForSocket(const std::shared_ptr<MVSocket>& socket, const std::shared_ptr<NSHTTPMessage>& request,
                               const std::optional<std::string>& controller, const std::optional<std::string>& function,
                               const std::vector<std::string>& arguments);
    // Called by an action: its request is answered later, through the object returned, and what
    // the action returns is ignored. The request's body no longer counts against the server's
    // bound on bodies being read: the action holds what it keeps of it.
    std::shared_ptr<MVHeldReply> holdReply();
    // Ends the session without a reply.
    void forceCloseSession();

    void onSocketDidReadData(const std::shared_ptr<MVSocket>& socket, const Data& data, long tag) override;
    void onSocketDataAvailable(const std::shared_ptr<MVSocket>& socket) override;
    void onSocketDidDisconnect(const std::shared_ptr<MVSocket>& socket) override;
    bool onSocketShouldCloseWhenPeerEnds(const std::shared_ptr<MVSocket>& socket) override;
    TimeInterval onSocketShouldTimeoutReadWithTag(const std::shared_ptr<MVSocket>& socket, long tag,
                                                  TimeInterval elapsed, size_t bytesDone) override;

private:
    struct PendingBody;
    // Reads the body of the request kept on the connection once the server gives it room; while
    // it waits for room, the last try (at its deadline) refuses it.
    void readBody(const std::shared_ptr<MVSocket>& socket, bool lastTry);
    // A controller object of the key has an action of the function's name.
    bool answers(const std::optional<std::string>& controller, const std::optional<std::string>& function);
    // Whether a reply on the connection may leave it open: the request asked for that and the
    // server still serves the connection (it did not stop since).
    bool keepsConnection(const std::shared_ptr<MVSocket>& socket, bool asked) const;
    // The request is done with: the connection goes back to the server.
    void handBack(const std::shared_ptr<MVSocket>& socket);
    void moveExpiryOn();
    void sessionExpired();
    void endSession();
    void removeUsedSocket(const std::shared_ptr<MVSocket>& socket);
    friend class MVHeldReply;
    void sendHeldReply(const std::shared_ptr<MVSocket>& socket, NSHTTPMessage& reply, bool keepAlive);
    void noteWork(const NSHTTPMessage& reply);

    std::weak_ptr<MVServer> server_;
    std::string sessionID_;
    std::string peerHost_;
    std::optional<Date> dateOpened_;
    bool isOpen_ = false;
    bool ended_ = false;
    bool holdsConnection_ = false;
    bool didWork_ = false;
    std::vector<std::shared_ptr<MVSocket>> usedSockets_;
    std::shared_ptr<Timer> expirationTimer_;
    // The request an action is running for, and its reply once the action held it.
    std::shared_ptr<MVSocket> dispatchingSocket_;
    bool dispatchingKeepAlive_ = true;
    bool dispatchingHeld_ = false;
    // Replies held and not sent yet: their peers wait for the user, and the session waits with them.
    size_t heldReplies_ = 0;
    std::map<std::string, std::shared_ptr<MVServerController>> controllerClassInstanceMap_;
};

}  // namespace mv

#include "devicelink/MVServerSession.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "devicelink/HTTPURL.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/NotificationCenter.h"

namespace mv {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// A request whose body is being read, or waits for room, kept on its connection; the body's bytes
// count against the server's bounds until it is dropped (read, refused, or its connection gone).
struct MVServerSession::PendingBody {
    std::shared_ptr<NSHTTPMessage> request;
    std::weak_ptr<MVServer> server;
    const MVSocket* socket;
    bool reading = false;
    // Ends the wait for room.
    std::shared_ptr<Timer> deadline;
    PendingBody(std::shared_ptr<NSHTTPMessage> request, std::weak_ptr<MVServer> server, const MVSocket* socket)
        : request(std::move(request)), server(std::move(server)), socket(socket) {}
    PendingBody(const PendingBody&) = delete;
    PendingBody& operator=(const PendingBody&) = delete;
    ~PendingBody() {
        if (deadline) deadline->invalidate();
        if (auto owner = server.lock()) owner->releaseBodyBytes(socket);
    }
};

namespace {

// The controller key, the function name and the arguments of a request's path: decoded, then
// split at every "/", an empty first and last component dropped.
struct Route {
    std::optional<std::string> controller, function;
    std::vector<std::string> arguments;
};

Route routeOf(const NSHTTPMessage& request) {
    std::vector<std::string> components;
    components.reserve(4);
    if (std::optional<std::string> path = URLDecodedString(URLPath(request.requestURL()))) {
        if (!path->empty() && path->back() == '/') path->pop_back();
        size_t start = 0;
        for (;;) {
            const size_t slash = path->find('/', start);
            components.push_back(path->substr(start, slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        if (!components.empty() && components.front().empty()) components.erase(components.begin());
        if (!components.empty() && components.back().empty()) components.pop_back();
    }
    Route route;
    if (components.size() > 0) route.controller = std::move(components[0]);
    if (components.size() > 1) route.function = std::move(components[1]);
    if (components.size() > 2)
        route.arguments.assign(std::make_move_iterator(components.begin() + 2), std::make_move_iterator(components.end()));
    return route;
}

}  // namespace

MVServerSession::MVServerSession(std::weak_ptr<MVServer> server)
    : server_(std::move(server)), sessionID_(Uuid::generate().string()) {
    registerAction("open", [](const auto&, const auto&, const std::shared_ptr<MVServerSession>& session) {
        session->isOpen_ = true;
        session->dateOpened_ = Clock::current().now();
        auto reply = NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
        reply->setValue(session->sessionID_, "Set-Cookie");
        return reply;
    });
    registerAction("close", [](const auto&, const auto&, const std::shared_ptr<MVServerSession>& session) {
        session->endSession();
        return NSHTTPMessage::responseWithStatusCode(200, "OK", "HTTP/1.1");
    });
}

void MVServerSession::setControllerClassInstance(std::shared_ptr<MVServerController> controller, const std::string& key) {
    if (key == "session") return;
    if (controller)
        controllerClassInstanceMap_[key] = std::move(controller);
    else
        controllerClassInstanceMap_.erase(key);
}

std::shared_ptr<MVServerController> MVServerSession::controllerInstanceForKey(const std::string& key) {
    // Not stored in the map: the session would keep itself alive.
    if (key == "session") return shared_from_this();
    auto it = controllerClassInstanceMap_.find(key);
    return it == controllerClassInstanceMap_.end() ? nullptr : it->second;
}

// ---- Reading the body

void MVServerSession::receivedRequest(const std::shared_ptr<NSHTTPMessage>& request,
                                      const std::shared_ptr<MVSocket>& socket) {
    auto self = shared_from_this();
    if (peerHost_.empty()) peerHost_ = socket->connectedHost();
    socket->setDelegate(self);
    if (std::find(usedSockets_.begin(), usedSockets_.end(), socket) == usedSockets_.end())
        usedSockets_.push_back(socket);
    // The server refused heads whose length is not plain digits.
    const uint64_t length = request->declaredContentLength().value_or(0);
    if (length == 0) {
        handleRequest(request, socket);
        return;
    }
    // A body is read only for an action that exists, and only while the server's bound allows.
    const Route route = routeOf(*request);
    if (!answers(route.controller, route.function)) {
        writeReply(socket, *NSHTTPMessage::responseWithStatusCode(404, "Not Found", "HTTP/1.1"), false);
        handBack(socket);  // closed once the reply is out: the body would be read as the next head
        return;
    }
    if (length > uint64_t(kMaxBodyLength)) {
        socket->disconnect();  // no reply: the peer's length cannot be honoured
        return;
    }
    socket->setRetainedUserData(std::make_shared<PendingBody>(request, server_, socket.get()));
    readBody(socket, false);
}

void MVServerSession::readBody(const std::shared_ptr<MVSocket>& socket, bool lastTry) {
    const auto pending = std::static_pointer_cast<PendingBody>(socket->retainedUserData());
    if (!pending || pending->reading) return;
    const size_t length = size_t(pending->request->declaredContentLength().value_or(0));
    const char* reason = nullptr;
    const auto server = server_.lock();
    const auto room = server ? server->reserveBodyBytes(socket, length, reason) : MVServer::BodyRoom::Reserved;
    if (room == MVServer::BodyRoom::Reserved) {
        pending->reading = true;
        if (pending->deadline) pending->deadline->invalidate();
        socket->readDataToLength(length, kFirstByteDeadline, 0);
        return;
    }
    if (room == MVServer::BodyRoom::AwaitBytes && !lastTry) {
        // Tried again as its bytes come (onSocketDataAvailable), a last time at the deadline.
        if (!pending->deadline) {
            std::weak_ptr<MVServerSession> weakSession = weak_from_this();
            std::weak_ptr<MVSocket> weakSocket = socket;
            pending->deadline = Timer::scheduledTimer(kFirstByteDeadline, false, [weakSession, weakSocket](Timer&) {
                const auto session = weakSession.lock();
                if (const auto waiting = weakSocket.lock(); session && waiting) session->readBody(waiting, true);
            });
        }
        return;
    }
    socket->setRetainedUserData(nullptr);
    refuseWithReason(socket, reason);
    handBack(socket);
}

void MVServerSession::onSocketDataAvailable(const std::shared_ptr<MVSocket>& socket) { readBody(socket, false); }

bool MVServerSession::answers(const std::optional<std::string>& controller, const std::optional<std::string>& function) {
    if (!controller || !function) return false;
    const auto object = controllerInstanceForKey(*controller);
    return object && object->respondsToSelector(actionSelector(*function));
}

void MVServerSession::onSocketDidReadData(const std::shared_ptr<MVSocket>& socket, const Data& data, long) {
    // Kept until the request is answered: its bytes count until then.
    const auto pending = std::static_pointer_cast<PendingBody>(socket->retainedUserData());
    if (!pending && socket->isClosing()) return;  // refused meanwhile: its reply goes out first
    if (!pending || data.size() != pending->request->declaredContentLength().value_or(0)) {
        socket->disconnect();
        return;
    }
    pending->request->appendData(data);
    handleRequest(pending->request, socket);
}

TimeInterval MVServerSession::onSocketShouldTimeoutReadWithTag(const std::shared_ptr<MVSocket>& socket, long,
                                                               TimeInterval elapsed, size_t bytesDone) {
    const auto pending = std::static_pointer_cast<PendingBody>(socket->retainedUserData());
    if (!pending) return 0;
    // Looked at every check interval: the server ranks bodies by what they bring lately.
    if (auto server = server_.lock(); server && pending->reading) server->noteBodyProgress(socket.get(), bytesDone);
    if (bytesDone > 0 && elapsed < kBodyGraceTime) return std::min(kBodyRateCheckInterval, kBodyGraceTime - elapsed);
    if (bytesDone > 0 && double(bytesDone) >= kMinBodyRate * (elapsed - kBodyGraceTime)) return kBodyRateCheckInterval;
    // Too slow, or nothing came: told so, and closed once the reply is out; the read waits for
    // that meanwhile.
    socket->setRetainedUserData(nullptr);
    auto reply = NSHTTPMessage::responseWithStatusCode(408, "Request Timeout", "HTTP/1.1");
    writeReply(socket, *reply, false);
    return kReplyWriteTimeout;
}

void MVServerSession::onSocketDidDisconnect(const std::shared_ptr<MVSocket>& socket) {
    socket->setRetainedUserData(nullptr);
    removeUsedSocket(socket);
    // The session is reached only over the connection that opened it: with that one gone, a
    // request still waiting (a question put to the user) has nobody left to answer.
    if (socket->associatedSessionID() == sessionID_) endSession();
}

// A peer that half-closes after its request still gets its reply. Its end is still the end of its
// session, as a closed peer's is (the two look alike here): a question put to the user is
// withdrawn, and the reply decided then, or before, goes out before the connection closes.
bool MVServerSession::onSocketShouldCloseWhenPeerEnds(const std::shared_ptr<MVSocket>& socket) {
    if (std::find(usedSockets_.begin(), usedSockets_.end(), socket) == usedSockets_.end()) return true;
    if (socket->associatedSessionID() == sessionID_) endSession();
    return false;
}

void MVServerSession::removeUsedSocket(const std::shared_ptr<MVSocket>& socket) { std::erase(usedSockets_, socket); }

// ---- Dispatch

void MVServerSession::handleRequest(const std::shared_ptr<NSHTTPMessage>& request,
                                    const std::shared_ptr<MVSocket>& socket) {
    auto self = shared_from_this();
    // A body that came in after the server stopped runs no action: a stopped server serves
    // nothing more.
    if (auto server = server_.lock(); server && !server->servesConnection(socket)) {
        refuseWithReason(socket, "The device stopped taking requests; send again once it takes them.");
        handBack(socket);
        return;
    }
    const Route route = routeOf(*request);
    if (handleMethodForSocket(socket, request, route.controller, route.function, route.arguments)) handBack(socket);
}

void MVServerSession::handBack(const std::shared_ptr<MVSocket>& socket) {
    auto self = shared_from_this();
    removeUsedSocket(socket);
    if (auto server = server_.lock())
        server->sessionDidFinishWithSocket(self, socket);
    else
        socket->disconnect();
}

bool MVServerSession::handleMethodForSocket(const std::shared_ptr<MVSocket>& socket,
                                            const std::shared_ptr<NSHTTPMessage>& request,
                                            const std::optional<std::string>& controller,
                                            const std::optional<std::string>& function,
                                            const std::vector<std::string>& arguments) {
    auto self = shared_from_this();
    moveExpiryOn();

    const std::optional<std::string> connection = request->valueForHeaderField("Connection");
    const bool keepAlive = !connection || equalsIgnoringCase(*connection, "Keep-Alive");
    std::shared_ptr<NSHTTPMessage> reply;
    if (controller && function) {
        const std::string selector = actionSelector(*function);
        if (auto object = controllerInstanceForKey(*controller); object && object->respondsToSelector(selector)) {
            dispatchingSocket_ = socket;
            dispatchingKeepAlive_ = keepAlive;
            dispatchingHeld_ = false;
            reply = object->performAction(selector, request, arguments, self);
            dispatchingSocket_.reset();
            if (dispatchingHeld_) return false;
            if (reply && *controller != "session") noteWork(*reply);
        }
    }
    if (!reply) reply = NSHTTPMessage::responseWithStatusCode(404, "Not Found", "HTTP/1.1");
    writeReply(socket, *reply, keepsConnection(socket, keepAlive));
    return true;
}

bool MVServerSession::keepsConnection(const std::shared_ptr<MVSocket>& socket, bool asked) const {
    if (!asked || socket->peerHasEnded()) return false;
    const auto server = server_.lock();
    return !server || server->servesConnection(socket);
}

std::shared_ptr<MVHeldReply> MVServerSession::holdReply() {
    if (!dispatchingSocket_ || dispatchingHeld_) return nullptr;
    dispatchingHeld_ = true;
    ++heldReplies_;
    dispatchingSocket_->setRetainedUserData(nullptr);  // the body's bytes are the action's now
    return std::make_shared<MVHeldReply>(shared_from_this(), dispatchingSocket_, dispatchingKeepAlive_);
}

void MVServerSession::sendHeldReply(const std::shared_ptr<MVSocket>& socket, NSHTTPMessage& reply, bool keepAlive) {
    auto self = shared_from_this();
    --heldReplies_;
    noteWork(reply);  // only actions hold their replies, never the session's own
    // A connection gone meanwhile takes nothing; it is still handed back, to leave the lists.
    // After a stop of the server the reply still goes, and the connection closes once it is out.
    if (socket->isOpen()) writeReply(socket, reply, keepsConnection(socket, keepAlive));
    handBack(socket);
}

void MVServerSession::noteWork(const NSHTTPMessage& reply) {
    if (reply.responseStatusCode() >= 200 && reply.responseStatusCode() < 300) didWork_ = true;
}

MVHeldReply::MVHeldReply(std::shared_ptr<MVServerSession> session, std::shared_ptr<MVSocket> socket, bool keepAlive)
    : session_(std::move(session)), socket_(std::move(socket)), keepAlive_(keepAlive) {}

MVHeldReply::~MVHeldReply() {
    if (!sent_) send(nullptr);
}

void MVHeldReply::send(std::shared_ptr<NSHTTPMessage> reply) {
    if (sent_) return;
    sent_ = true;
    if (!reply) reply = NSHTTPMessage::responseWithStatusCode(404, "Not Found", "HTTP/1.1");
    session_->sendHeldReply(socket_, *reply, keepAlive_);
}

void MVServerSession::writeReply(const std::shared_ptr<MVSocket>& socket, NSHTTPMessage& reply, bool keepAlive) {
    reply.setValue(keepAlive ? "Keep-Alive" : "close", "Connection");
    // Without it a client of keep-alive connections would read the body until the connection closes.
    reply.setValue(std::to_string(reply.body().size()), "Content-Length");
    socket->writeData(reply.data(), kReplyWriteTimeout, keepAlive ? 1 : 0);
    // Closed once the reply is out, whoever is the connection's delegate by then.
    if (!keepAlive) socket->disconnectAfterWriting();
}

void MVServerSession::refuseWithReason(const std::shared_ptr<MVSocket>& socket, const char* reason) {
    auto reply = NSHTTPMessage::responseWithStatusCode(503, "Service Unavailable", "HTTP/1.1");
    const std::string text = std::string(reason) + "\n";
    reply->setValue("text/plain; charset=utf-8", "Content-Type");
    reply->setBody(Data(text.begin(), text.end()));
    writeReply(socket, *reply, false);
}

// ---- Ending

void MVServerSession::forceCloseSession() { endSession(); }

// Each request moves the expiry on; the timer is kept, as a busy session asks this often.
void MVServerSession::moveExpiryOn() {
    const Date expiry{Clock::current().now().secondsSinceReferenceDate + kExpirationInterval};
    if (expirationTimer_ && expirationTimer_->isValid()) {
        expirationTimer_->setFireDate(expiry);
    } else {
        std::weak_ptr<MVServerSession> weak = shared_from_this();
        expirationTimer_ = Timer::scheduledTimer(kExpirationInterval, false, [weak](Timer&) {
            if (auto session = weak.lock()) session->sessionExpired();
        });
    }
}

void MVServerSession::sessionExpired() {
    if (heldReplies_ > 0) {
        expirationTimer_.reset();  // spent
        moveExpiryOn();
        return;
    }
    endSession();
}

void MVServerSession::endSession() {
    if (ended_) return;
    ended_ = true;
    auto self = shared_from_this();
    if (expirationTimer_) expirationTimer_->invalidate();
    expirationTimer_.reset();
    isOpen_ = false;
    dateOpened_.reset();
    NotificationCenter::defaultCenter().postNotification(MVServerSessionDidCloseNotification, self);
    if (auto server = server_.lock()) server->sessionDidExpireOrEnd(self);
}

}  // namespace mv

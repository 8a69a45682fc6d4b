/*
 * Sends requests over one socket and routes each reply by its tag. The tag given to the write
 * returns in the write callback, goes on to the read of the reply's head, and reaches
 * handleResponse with the data. There, session tags update the session state, and general tags
 * look up the stored request, whose reply goes to its own target or else to the delegate. The
 * client must be owned by a shared_ptr, because it registers itself with the socket through a weak
 * pointer and holds itself during callbacks.
 */
#include "devicelink/MVClient.h"

#include "devicelink/HTTPURL.h"
#include "devicelink/MVServer.h"

namespace mv {

// The delegate is cleared before disconnecting, so the closing socket does not call back into a
// client being destroyed.
MVClient::~MVClient() {
    if (socket_) {
        socket_->setDelegate({});
        socket_->disconnect();
    }
    isSessionOpen_ = false;
}

void MVClient::setSocket(const std::shared_ptr<MVSocket>& socket, const MVClientConnectionInfo& serverInfo) {
    // Setting the current socket again changes nothing, not even the stored connection info.
    if (socket == socket_) return;
    connectionInfo_ = serverInfo;
    if (socket_) {
        socket_->setDelegate({});
        socket_->disconnect();
    }
    socket_ = socket;
    if (socket_) socket_->setDelegate(weak_from_this());
}

std::string MVClient::connectedHost() const { return socket_ ? socket_->connectedHost() : std::string(); }

uint16_t MVClient::connectedPort() const { return socket_ ? socket_->connectedPort() : 0; }

std::shared_ptr<NSHTTPMessage> MVClient::sessionRequest(const char* path) const {
    return NSHTTPMessage::requestWithMethod("GET", HTTPURLWithHost(connectedHost(), connectedPort(), path), "HTTP/1.1");
}

void MVClient::openSession() { sendRequest(sessionRequest("/session/open"), MVClientTagOpenSession); }

void MVClient::closeSession() { sendRequest(sessionRequest("/session/close"), MVClientTagCloseSession); }

// The counter is raised before use, so the first general request gets tag 1028.
bool MVClient::sendRequest(const std::shared_ptr<NSHTTPMessage>& request) {
    ++requestCycleTag_;
    return sendRequest(request, requestCycleTag_ + MVClientTagFirstGeneral);
}

bool MVClient::sendRequest(const std::shared_ptr<NSHTTPMessage>& request, MVTargetedRequest::Target target,
                           std::shared_ptr<void> userData) {
    ++requestCycleTag_;
    // Stored under the request's uuid before sending, so the record is in place when the reply
    // comes. The request must not be null, as its uuid is needed here.
    targetedRequests_[request->uuid()] = MVTargetedRequest{weak_from_this(), std::move(target), request, std::move(userData)};
    return sendRequest(request, requestCycleTag_ + MVClientTagFirstGeneral);
}

// Returns false for a null request, a message that is not a request, or a missing socket. True
// means the write was handed to the socket, not that a reply arrived.
bool MVClient::sendRequest(const std::shared_ptr<NSHTTPMessage>& request, long tag) {
    if (!request || !request->isRequest() || !socket_) return false;
    // These headers must be set before request->data() is taken below, or they would not be sent.
    // They are written into the caller's own message object.
    if (cookie_) request->setValue(*cookie_, "Cookie");
    request->setValue("Keep-Alive", "Connection");
    request->setValue(MVServer::defaultLocalName(), "x-myveltora-src-device-name");
    if (tag >= MVClientTagFirstGeneral) tagRequestMap_[tag] = request;
    socket_->writeData(request->data(), -1, tag);
    return true;
}

void MVClient::onSocketDidWriteDataWithTag(const std::shared_ptr<MVSocket>& socket, long tag) {
    // Only the reply's head is read: replies of this protocol have no body. A head longer than
    // any reply this protocol knows closes the connection.
    socket->readDataToData(MVSocket::HTTPHeaderEndData(), -1, NSHTTPMessage::kMaxHeadLength, tag);
}

// A head that does not parse completely is dropped here, and no callback reports it.
void MVClient::onSocketDidReadData(const std::shared_ptr<MVSocket>&, const Data& data, long tag) {
    auto response = std::make_shared<NSHTTPMessage>(false);
    if (response->appendData(data) && response->isHeaderComplete()) handleResponse(response, tag);
}

void MVClient::handleResponse(const std::shared_ptr<NSHTTPMessage>& response, long tag) {
    // Keeps the client alive to the end of the method, even if a callback releases the last
    // outside reference.
    auto self = shared_from_this();
    auto delegate = delegate_.lock();
    const int status = response->responseStatusCode();
    // Any status but 200 counts as an error, 204 included. Just the session callbacks receive it;
    // general replies are passed on whatever their status.
    const std::optional<Error> error =
        status == 200 ? std::nullopt : std::optional(Error(kMVClientErrorDomain, status));
    if (tag == MVClientTagOpenSession) {
        isSessionOpen_ = status == 200;
        // A failed open also clears an earlier cookie, so later requests go out without it.
        cookie_ = status == 200 ? response->valueForHeaderField("Set-Cookie") : std::nullopt;
        if (delegate) delegate->clientSessionDidOpenWithError(*this, error);
    } else if (tag == MVClientTagCloseSession) {
        // The session counts as closed whatever status the reply carries.
        isSessionOpen_ = false;
        cookie_.reset();
        if (delegate) delegate->clientSessionDidCloseWithError(*this, error);
    } else if (tag >= MVClientTagFirstGeneral) {
        auto it = tagRequestMap_.find(tag);
        if (it == tagRequestMap_.end()) return;
        // Copied, so the request outlives changes a callback makes to the map.
        const auto request = it->second;
        if (auto targeted = targetedRequests_.find(request->uuid()); targeted != targetedRequests_.end()) {
            // Moved out and erased before the call, because the target may send new requests and
            // so alter the map. The target thus runs at most once per record.
            const MVTargetedRequest record = std::move(targeted->second);
            targetedRequests_.erase(targeted);
            if (record.target) record.target(*this, response, request, record.userData);
        } else if (delegate) {
            delegate->clientDidReceiveResponse(*this, response, request);
        }
        // Erased by tag rather than through the iterator, which a callback's changes to the map
        // could have invalidated.
        tagRequestMap_.erase(tag);
    }
}

void MVClient::onSocketDidConnectToHost(const std::shared_ptr<MVSocket>&, const std::string&, uint16_t) {
    if (auto delegate = delegate_.lock()) delegate->clientDidConnect(*this);
}

void MVClient::onSocketDidDisconnect(const std::shared_ptr<MVSocket>& socket) {
    auto self = shared_from_this();
    // Told while socket_ is still set; the delegate may install a new socket during this call.
    if (auto delegate = delegate_.lock()) delegate->clientDidDisconnect(*this);
    socket->setDelegate({});
    // Compared first, so a socket installed by the delegate meanwhile is kept.
    if (socket == socket_) socket_.reset();
}

}  // namespace mv

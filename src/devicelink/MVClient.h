#pragma once
// The sending side of the device link over one connection: opens and closes a session, adds the
// session cookie and the sender's name to every request, and matches each reply to its request by
// the tag of its write and read. The client owns its socket; releasing the client ends the connection.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "devicelink/MVClientConnectionInfo.h"
#include "devicelink/NSHTTPMessage.h"
#include "platform/foundation/Error.h"
#include "platform/network/MVSocket.h"

namespace mv {

class MVClient;

inline constexpr const char* kMVClientErrorDomain = "com.myveltora.error.domain";

enum MVClientTag : long {
    MVClientTagOpenSession = 1024,
    MVClientTagCloseSession = 1025,
    MVClientTagUnused = 1026,
    MVClientTagFirstGeneral = 1027,  // general requests use this plus the request counter
};

class MVClientDelegate {
public:
    virtual ~MVClientDelegate() = default;
    virtual void clientSessionDidOpenWithError(MVClient& client, const std::optional<Error>& error) = 0;
    virtual void clientSessionDidCloseWithError(MVClient& client, const std::optional<Error>& error) = 0;
    virtual void clientDidReceiveResponse(MVClient& /*client*/, const std::shared_ptr<NSHTTPMessage>& /*response*/,
                                          const std::shared_ptr<NSHTTPMessage>& /*request*/) {}
    virtual void clientDidConnect(MVClient& /*client*/) {}
    virtual void clientDidDisconnect(MVClient& /*client*/) {}
};

// A request whose reply goes to a chosen target instead of the delegate.
struct MVTargetedRequest {
    using Target = std::function<void(MVClient& client, const std::shared_ptr<NSHTTPMessage>& response,
                                      const std::shared_ptr<NSHTTPMessage>& request,
                                      const std::shared_ptr<void>& userData)>;
    std::weak_ptr<MVClient> client;
    Target target;
    std::shared_ptr<NSHTTPMessage> request;
    std::shared_ptr<void> userData;
};

class MVClient : public MVSocketDelegate, public std::enable_shared_from_this<MVClient> {
public:
    MVClient() = default;
    ~MVClient();

    void setSocket(const std::shared_ptr<MVSocket>& socket, const MVClientConnectionInfo& serverInfo);
    std::string connectedHost() const;
    uint16_t connectedPort() const;

    void openSession();
    void closeSession();
    bool sendRequest(const std::shared_ptr<NSHTTPMessage>& request);
    bool sendRequest(const std::shared_ptr<NSHTTPMessage>& request, MVTargetedRequest::Target target,
                     std::shared_ptr<void> userData);
    bool sendRequest(const std::shared_ptr<NSHTTPMessage>& request, long tag);
    void handleResponse(const std::shared_ptr<NSHTTPMessage>& response, long tag);

    std::shared_ptr<MVClientDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVClientDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isSessionOpen() const { return isSessionOpen_; }
    const std::optional<std::string>& cookie() const { return cookie_; }
    const MVClientConnectionInfo& connectionInfo() const { return connectionInfo_; }
    bool debug() const { return debug_; }
    void setDebug(bool debug) { debug_ = debug; }

    void onSocketDidConnectToHost(const std::shared_ptr<MVSocket>& socket, const std::string& host,
                                  uint16_t port) override;
    void onSocketDidWriteDataWithTag(const std::shared_ptr<MVSocket>& socket, long tag) override;
    void onSocketDidReadData(const std::shared_ptr<MVSocket>& socket, const Data& data, long tag) override;
    void onSocketDidDisconnect(const std::shared_ptr<MVSocket>& socket) override;

private:
    std::shared_ptr<NSHTTPMessage> sessionRequest(const char* path) const;

    std::shared_ptr<MVSocket> socket_;
    bool isSessionOpen_ = false;
    std::optional<std::string> cookie_;
    std::weak_ptr<MVClientDelegate> delegate_;
    MVClientConnectionInfo connectionInfo_;
    std::map<long, std::shared_ptr<NSHTTPMessage>> tagRequestMap_;
    long requestCycleTag_ = 0;
    std::map<std::string, MVTargetedRequest> targetedRequests_;
    bool debug_ = false;
};

}  // namespace mv

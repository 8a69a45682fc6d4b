// Asynchronous HTTP(S) loading on the main run loop, reported to a delegate: the response head,
// each chunk of the body, then the end or a failure. Every connection has its own network
// access manager, so no credential store (each request meets its own authentication challenges)
// and no connection cache is shared; the cookie store and the reply cache are
// (HTTPCookieStorage.h), and the request's cache policy says how the cache is used.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/network/URLRequest.h"

namespace mv {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
enum URLErrorCode : int {
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorUserCancelledAuthentication = -1012,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
};

struct URLCredential {
    std::string user;
    std::string password;
};

struct URLAuthenticationChallenge {
    std::string host;
    std::string realm;
    int previousFailureCount = 0;  // challenges of this request answered before
};

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse&) {}
    virtual void connectionDidReceiveData(URLConnection&, const std::string& /*chunk*/) {}
    virtual void connectionDidFinishLoading(URLConnection&) {}
    virtual void connectionDidFailWithError(URLConnection&, const Error&) {}
    // A credential answers the challenge; nothing cancels it, and the request then fails with
    // kURLErrorUserCancelledAuthentication.
    virtual std::optional<URLCredential> connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                                   const URLAuthenticationChallenge&) {
        return std::nullopt;
    }
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    // Starts the request at once on the main run loop. The connection keeps itself and its
    // delegate alive until it has finished, failed or been cancelled. Null when the request's
    // address is no http or https URL (nothing is reported then).
    static std::shared_ptr<URLConnection> connectionWithRequest(const URLRequest& request,
                                                               std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the request; the delegate hears nothing more. Harmless once it has ended.
    void cancel();
    const URLRequest& originalRequest() const { return request_; }
    bool isRunning() const;

private:
    struct Private;
    explicit URLConnection(URLRequest request);
    void readyRead();
    void finished();
    void requestSent();
    void sendResponseOnce();
    void end();

    URLRequest request_;
    std::unique_ptr<Private> d_;
};

}  // namespace mv

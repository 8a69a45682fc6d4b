#pragma once
// One HTTP request of the SDK on its run-loop thread, its reply kept in memory (at most
// maximumResponseSize bytes). Redirects are not followed: the redirecting reply completes the
// operation. A POST that must reach the service keeps a copy of its body in the SDK's folder
// until a reply with an acceptable status removes it.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "betasdk/TFRunLoopOperation.h"
#include "platform/foundation/Value.h"

class QAuthenticator;
class QNetworkReply;
class QObject;

namespace mv {
class OutputStream;
}

namespace mv::betasdk {

inline constexpr const char* kTFHTTPOperationErrorDomain = "kTFHTTPOperationErrorDomain";
inline constexpr const char* kTFURLErrorDomain = "NSURLErrorDomain";

struct TFURLRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    mv::Data body;
    double timeoutInterval = 60.0;

    std::optional<std::string> header(std::string_view name) const;
};

struct TFHTTPResponse {
    int statusCode = 0;
    std::optional<std::string> mimeType;
    std::optional<uint64_t> expectedContentLength;
};

// Where a server asks for credentials: its host, port and realm.
struct TFProtectionSpace {
    std::string host;
    int port = 0;
    std::string realm;
};

// One request for credentials, answered during the delegate's call through one of the three
// answers; an unanswered challenge goes on without a credential.
class TFAuthenticationChallenge {
public:
    TFAuthenticationChallenge(TFProtectionSpace space, int previousFailureCount, QAuthenticator* authenticator);
    const TFProtectionSpace& protectionSpace() const { return space_; }
    int previousFailureCount() const { return previousFailureCount_; }
    void useCredential(const std::string& user, const std::string& password);
    void continueWithoutCredential();
    void cancel();
    bool cancelled() const { return cancelled_; }

private:
    TFProtectionSpace space_;
    int previousFailureCount_;
    QAuthenticator* authenticator_;
    bool cancelled_ = false;
};

class TFHTTPOperation;

// Asked about a server's request for credentials, on the operation's run-loop thread.
class TFHTTPOperationAuthenticationDelegate {
public:
    virtual ~TFHTTPOperationAuthenticationDelegate() = default;
    virtual bool httpOperationCanAuthenticateAgainstProtectionSpace(TFHTTPOperation& operation,
                                                                    const TFProtectionSpace& space) = 0;
    virtual void httpOperationDidReceiveAuthenticationChallenge(TFHTTPOperation& operation,
                                                                TFAuthenticationChallenge& challenge) = 0;
};

class TFHTTPOperation : public TFRunLoopOperation {
public:
    // Nothing without a request or with an empty URL.
    static std::shared_ptr<TFHTTPOperation> initWithRequest(std::optional<TFURLRequest> request);
    static std::shared_ptr<TFHTTPOperation> initWithURL(const std::string& url);
    // POSTs with a 30-second time-out and "Content-Length"; the JSON one with
    // "Content-Type: application/json". Both keep a stored copy of the body, except a JSON POST to
    // the handshake endpoint.
    static std::shared_ptr<TFHTTPOperation> initForJSONPostWithURL(const std::string& url, const mv::Data& payload);
    static std::shared_ptr<TFHTTPOperation> initForMsgPackPostWithURL(const std::string& url, const mv::Data& payload);
    ~TFHTTPOperation() override;

    const TFURLRequest& request() const { return request_; }
    const std::string& URL() const { return request_.url; }

    bool isStatusCodeAcceptable() const;
    bool isContentTypeAcceptable() const;
    // Ignored unless the operation is still inited.
    void setAcceptableStatusCodes(std::optional<std::set<int>> codes);
    void setAcceptableContentTypes(std::optional<std::set<std::string>> types);
    // Not owned. Ignored unless the operation is still inited.
    void setAuthenticationDelegate(TFHTTPOperationAuthenticationDelegate* delegate);
    TFHTTPOperationAuthenticationDelegate* authenticationDelegate() const;
    // Where an accepted reply's body goes instead of memory. Ignored once body bytes are being
    // collected.
    void setResponseOutputStream(std::shared_ptr<mv::OutputStream> stream);
    std::shared_ptr<mv::OutputStream> responseOutputStream() const;
    // Ignored once body bytes are being collected.
    void setDefaultResponseSize(uint32_t size);
    void setMaximumResponseSize(uint32_t size);
    uint32_t defaultResponseSize() const;
    uint32_t maximumResponseSize() const;

    // The request as it went out; nothing before it did.
    std::optional<TFURLRequest> lastRequest() const;
    std::optional<TFHTTPResponse> lastResponse() const;
    std::optional<mv::Data> responseBody() const;
    const std::optional<std::filesystem::path>& serializedPath() const { return serializedPath_; }

protected:
    explicit TFHTTPOperation(TFURLRequest request);
    void operationDidStart() override;
    void operationWillFinish() override;

private:
    static std::shared_ptr<TFHTTPOperation> post(const std::string& url, const mv::Data& payload, bool json);
    void didSendRequest();
    void didReceiveResponse();
    void didReceiveAuthenticationChallenge(QAuthenticator* authenticator);
    void didReceiveData(const mv::Data& data);
    void writeToOutputStream(const mv::Data& data);
    void didFinish();

    TFURLRequest request_;
    std::optional<std::set<int>> acceptableStatusCodes_;
    std::optional<std::set<std::string>> acceptableContentTypes_;
    TFHTTPOperationAuthenticationDelegate* authenticationDelegate_ = nullptr;
    std::shared_ptr<mv::OutputStream> responseOutputStream_;
    int authenticationFailures_ = 0;
    uint32_t defaultResponseSize_ = 262144;
    uint32_t maximumResponseSize_ = 1048576;
    bool firstData_ = true;
    std::optional<mv::Data> dataAccumulator_;
    std::optional<TFURLRequest> lastRequest_;
    std::optional<TFHTTPResponse> lastResponse_;
    std::optional<mv::Data> responseBody_;
    std::optional<std::filesystem::path> serializedPath_;
    QNetworkReply* connection_ = nullptr;
};

}  // namespace mv::betasdk

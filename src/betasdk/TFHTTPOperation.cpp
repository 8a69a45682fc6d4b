/*
 * Runs a single HTTP exchange on Qt's network classes. A factory fixes the request,
 * operationDidStart opens the connection and wires the reply's signals to the handlers below, and
 * these gather the answer until finishWithError ends the run and operationWillFinish drops the
 * connection. The handlers return at once off the run-loop thread or when connection_ is null,
 * which is how late callbacks are ignored. The settings and results reached through the locking
 * accessors are guarded by lock_, and the handlers let go of that lock before they call
 * finishWithError.
 */
#include "betasdk/TFHTTPOperation.h"

#include <algorithm>
#include <cctype>

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFStoredBodies.h"
#include "betasdk/TFThreadHandoff.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OutputStream.h"
#include "platform/foundation/StringFormat.h"

namespace mv::betasdk {

namespace {

constexpr double kPostTimeout = 30.0;
// Caps what a reply buffers ahead of its reader at 262144 bytes. Qt sets no limit by default, so a
// long body could pile up before didReceiveData counts it against the maximum.
constexpr qint64 kReadBufferSize = 256 * 1024;

// Each run-loop thread talks through its own access manager, made there on first use and owned
// by the thread's context object (the main thread's lives as long as the process).
QNetworkAccessManager& threadAccessManager() {
    // Qt allows a manager to be used only from the thread it lives in, hence one for each thread
    // instead of a shared one behind a lock.
    thread_local QNetworkAccessManager* manager = nullptr;
    if (manager == nullptr) manager = new QNetworkAccessManager(tf_thread_context(QThread::currentThread()));
    return *manager;
}

std::string lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 have to
    // pass through unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Replies whose error only restates their HTTP status are answers, not transport failures.
bool isHTTPStatusError(QNetworkReply::NetworkError error) {
    // In Qt's numbering 0 is no error, 201 to 299 are content errors such as not found (203), and
    // 401 to 499 are server errors such as an internal server error (401). A 404 reply therefore
    // passes here and is judged later by its status code, while a refused connection (1) does not.
    const int code = int(error);
    return code == 0 || (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

// Errors without a case of their own keep -1; the description is Qt's text in every case, so the
// detail is not lost with the number.
mv::Error transportError(QNetworkReply* reply) {
    int64_t code = -1;  // NSURLErrorUnknown
    switch (reply->error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: code = -1001; break;  // timed out (the transfer time-out)
    case QNetworkReply::HostNotFoundError: code = -1003; break;
    case QNetworkReply::ConnectionRefusedError: code = -1004; break;
    case QNetworkReply::RemoteHostClosedError: code = -1005; break;
    case QNetworkReply::SslHandshakeFailedError: code = -1200; break;
    default: break;
    }
    return mv::Error::withDescription(kTFURLErrorDomain, code, reply->errorString().toStdString());
}

}  // namespace

TFAuthenticationChallenge::TFAuthenticationChallenge(TFProtectionSpace space, int previousFailureCount,
                                                     QAuthenticator* authenticator)
    : space_(std::move(space)), previousFailureCount_(previousFailureCount), authenticator_(authenticator) {}

// Qt reads the authenticator once the authenticationRequired handler returns, so credentials count
// only when they are set during the delegate's call. The pointer must not be used after that call.
void TFAuthenticationChallenge::useCredential(const std::string& user, const std::string& password) {
    authenticator_->setUser(QString::fromStdString(user));
    authenticator_->setPassword(QString::fromStdString(password));
}

// Leaving the authenticator empty lets the reply end with the server's refusal.
void TFAuthenticationChallenge::continueWithoutCredential() {}

// Only raises a flag. didReceiveAuthenticationChallenge looks at it after the delegate returns and
// then ends the operation with -1012.
void TFAuthenticationChallenge::cancel() { cancelled_ = true; }

// Names match without regard to case, so "content-type" finds "Content-Type". When a name occurs
// twice, the first entry wins.
std::optional<std::string> TFURLRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(std::string(name))) return value;
    return std::nullopt;
}

TFHTTPOperation::TFHTTPOperation(TFURLRequest request) : request_(std::move(request)) {}

TFHTTPOperation::~TFHTTPOperation() {
    // Only an operation that stored a body had its hash set to the copy's number in post(); others
    // have nothing to release.
    if (serializedPath_) tf_release_stored_body(hash());
}

std::shared_ptr<TFHTTPOperation> TFHTTPOperation::initWithRequest(std::optional<TFURLRequest> request) {
    if (!request || request->url.empty()) return nullptr;
    // The constructor is protected, so std::make_shared could not reach it. The shared_ptr
    // matters: operationDidStart calls shared_from_this.
    return std::shared_ptr<TFHTTPOperation>(new TFHTTPOperation(std::move(*request)));
}

std::shared_ptr<TFHTTPOperation> TFHTTPOperation::initWithURL(const std::string& url) {
    TFURLRequest request;
    request.url = url;
    return initWithRequest(std::move(request));
}

std::shared_ptr<TFHTTPOperation> TFHTTPOperation::initForJSONPostWithURL(const std::string& url, const mv::Data& payload) {
    return post(url, payload, true);
}

std::shared_ptr<TFHTTPOperation> TFHTTPOperation::initForMsgPackPostWithURL(const std::string& url, const mv::Data& payload) {
    return post(url, payload, false);
}

std::shared_ptr<TFHTTPOperation> TFHTTPOperation::post(const std::string& url, const mv::Data& payload, bool json) {
    TFURLRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.emplace_back("Content-Length", mv::stringWithFormat("%d", int(payload.size())));
    if (json) request.headers.emplace_back("Content-Type", "application/json");
    request.timeoutInterval = kPostTimeout;
    request.body = payload;
    auto operation = initWithRequest(std::move(request));
    // Leaves before the body is stored, so an empty URL creates no copy that no operation would
    // own.
    if (!operation) return nullptr;
    // The handshake needs no copy: a new one is made at every session start.
    const bool handshake = json && tf_last_path_component(url) == tf_last_path_component(TFAirTrafficController::tokenURL());
    if (!handshake) {
        // A failed store does not stop the POST: the operation is returned without
        // serializedPath_, and didFinish and the destructor then skip their work on the copy. The
        // hash must keep the copy's number until the destructor hands it back.
        if (auto stored = tf_store_request_body(TFAirTrafficController::cachePath(), url, payload, json ? ".json" : ".mpack")) {
            operation->serializedPath_ = stored->path;
            operation->setHash(stored->number);
        }
    }
    return operation;
}

// A given set replaces the 200 to 299 range instead of adding to it: with {304}, a 200 is refused,
// and an empty set refuses every status. Before a response has arrived the answer is false.
bool TFHTTPOperation::isStatusCodeAcceptable() const {
    std::lock_guard guard(lock_);
    if (!lastResponse_) return false;
    const int status = lastResponse_->statusCode;
    if (status < 0) return false;
    return acceptableStatusCodes_ ? acceptableStatusCodes_->count(status) > 0 : status >= 200 && status <= 299;
}

// Without a set any type passes, even a missing one; with a set a reply that names no type is
// refused. didReceiveResponse stores types in lower case, so the set's entries must be lower case
// to match.
bool TFHTTPOperation::isContentTypeAcceptable() const {
    std::lock_guard guard(lock_);
    if (!lastResponse_) return false;
    if (!acceptableContentTypes_) return true;
    if (!lastResponse_->mimeType) return false;
    return acceptableContentTypes_->count(*lastResponse_->mimeType) > 0;
}

void TFHTTPOperation::setAcceptableStatusCodes(std::optional<std::set<int>> codes) {
    std::lock_guard guard(lock_);
    if (state() == TFOperationState::Inited) acceptableStatusCodes_ = std::move(codes);
}

void TFHTTPOperation::setAcceptableContentTypes(std::optional<std::set<std::string>> types) {
    std::lock_guard guard(lock_);
    if (state() == TFOperationState::Inited) acceptableContentTypes_ = std::move(types);
}

void TFHTTPOperation::setAuthenticationDelegate(TFHTTPOperationAuthenticationDelegate* delegate) {
    std::lock_guard guard(lock_);
    if (state() == TFOperationState::Inited) authenticationDelegate_ = delegate;
}

TFHTTPOperationAuthenticationDelegate* TFHTTPOperation::authenticationDelegate() const {
    std::lock_guard guard(lock_);
    return authenticationDelegate_;
}

void TFHTTPOperation::setResponseOutputStream(std::shared_ptr<mv::OutputStream> stream) {
    std::lock_guard guard(lock_);
    if (!dataAccumulator_) responseOutputStream_ = std::move(stream);
}

std::shared_ptr<mv::OutputStream> TFHTTPOperation::responseOutputStream() const {
    std::lock_guard guard(lock_);
    return responseOutputStream_;
}

void TFHTTPOperation::setDefaultResponseSize(uint32_t size) {
    std::lock_guard guard(lock_);
    if (!dataAccumulator_) defaultResponseSize_ = size;
}

void TFHTTPOperation::setMaximumResponseSize(uint32_t size) {
    std::lock_guard guard(lock_);
    if (!dataAccumulator_) maximumResponseSize_ = size;
}

uint32_t TFHTTPOperation::defaultResponseSize() const {
    std::lock_guard guard(lock_);
    return defaultResponseSize_;
}

uint32_t TFHTTPOperation::maximumResponseSize() const {
    std::lock_guard guard(lock_);
    return maximumResponseSize_;
}

std::optional<TFURLRequest> TFHTTPOperation::lastRequest() const {
    std::lock_guard guard(lock_);
    return lastRequest_;
}

std::optional<TFHTTPResponse> TFHTTPOperation::lastResponse() const {
    std::lock_guard guard(lock_);
    return lastResponse_;
}

std::optional<mv::Data> TFHTTPOperation::responseBody() const {
    std::lock_guard guard(lock_);
    return responseBody_;
}

void TFHTTPOperation::operationDidStart() {
    {
        std::lock_guard guard(lock_);
        // Nothing is sent when either size is zero or the default exceeds the maximum. The initial
        // values hold: 262144 is at most 1048576.
        const bool sizesHold = defaultResponseSize_ != 0 && maximumResponseSize_ != 0 &&
                               defaultResponseSize_ <= maximumResponseSize_;
        if (!isActualRunLoopThread() || !isExecuting() || !sizesHold) return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(request_.url)));
    // A redirect comes back as an ordinary reply: under the default status range a 302 ends in
    // didFinish with error code 302.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer time-out runs while no bytes move and is not a limit on the whole exchange.
    // When it expires the reply is aborted as cancelled, which transportError reports as -1001.
    request.setTransferTimeout(int(request_.timeoutInterval * 1000));
    for (const auto& [name, value] : request_.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    const QByteArray body(reinterpret_cast<const char*>(request_.body.data()), qsizetype(request_.body.size()));
    // A custom verb, so that the access manager adds no content type of its own to a POST.
    QNetworkReply* reply = request_.method == "GET"
                               ? threadAccessManager().get(request)
                               : threadAccessManager().sendCustomRequest(request, QByteArray::fromStdString(request_.method), body);
    reply->setReadBufferSize(kReadBufferSize);
    connection_ = reply;
    // The lambdas hold this pointer, so the operation outlives its callers' references while the
    // connections exist. The disconnect in operationWillFinish releases those made on the reply.
    auto self = std::static_pointer_cast<TFHTTPOperation>(shared_from_this());
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [self] { self->didSendRequest(); });
    // This signal belongs to the manager, which all operations of the thread share, so the handler
    // must pick out its own reply. With the reply as context the connection ends when the reply is
    // deleted.
    QObject::connect(&threadAccessManager(), &QNetworkAccessManager::authenticationRequired, reply,
                     [self, reply](QNetworkReply* asking, QAuthenticator* authenticator) {
                         if (asking == reply) self->didReceiveAuthenticationChallenge(authenticator);
                     });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [self] { self->didReceiveResponse(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self, reply] {
        const QByteArray data = reply->readAll();
        self->didReceiveData(mv::Data(data.begin(), data.end()));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->didFinish(); });
}

void TFHTTPOperation::didSendRequest() {
    if (!isActualRunLoopThread() || connection_ == nullptr) return;
    std::lock_guard guard(lock_);
    lastRequest_ = request_;
    // Clears the response of an earlier send, so that didFinish cannot take an old status for the
    // answer to this one.
    lastResponse_.reset();
}

void TFHTTPOperation::didReceiveAuthenticationChallenge(QAuthenticator* authenticator) {
    if (!isActualRunLoopThread() || connection_ == nullptr) return;
    TFHTTPOperationAuthenticationDelegate* delegate = authenticationDelegate();
    const QUrl url = connection_->url();
    // url.port() returns its argument when the URL names no port, so an https URL without one
    // gives 443 and other schemes give 80.
    TFProtectionSpace space{url.host().toStdString(), url.port(url.scheme() == "https" ? 443 : 80),
                            authenticator->realm().toStdString()};
    // Post-increment hands the delegate the count of earlier challenges: 0 on the first, 1 when
    // the server asks again. It also counts challenges the delegate declines.
    const int failures = authenticationFailures_++;
    // Without a delegate that takes the space, the request goes on without a credential and the
    // server's refusal completes it, so servers are trusted only by the default checks.
    if (delegate == nullptr || !delegate->httpOperationCanAuthenticateAgainstProtectionSpace(*this, space)) return;
    TFAuthenticationChallenge challenge(std::move(space), failures, authenticator);
    delegate->httpOperationDidReceiveAuthenticationChallenge(*this, challenge);
    if (challenge.cancelled())
        finishWithError(mv::Error::withDescription(kTFURLErrorDomain, -1012, "The authentication was cancelled."));
}

void TFHTTPOperation::didReceiveResponse() {
    if (!isActualRunLoopThread() || connection_ == nullptr) return;
    const QVariant status = connection_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no response is recorded, and didFinish then reports a transport
    // error.
    if (!status.isValid()) return;
    TFHTTPResponse response;
    response.statusCode = status.toInt();
    const QString type = connection_->header(QNetworkRequest::ContentTypeHeader).toString();
    // Parameters are cut off and case is dropped: "Application/JSON; charset=utf-8" is kept as
    // "application/json".
    if (!type.isEmpty()) response.mimeType = lower(type.section(';', 0, 0).trimmed().toStdString());
    const QVariant length = connection_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) response.expectedContentLength = length.toULongLong();
    std::lock_guard guard(lock_);
    lastResponse_ = response;
}

// The first bytes decide where the body goes. It goes to the stream if there is one and the status
// is acceptable, otherwise to memory, so the body of a refused reply can still be read through
// responseBody(). The size limit applies only to memory.
void TFHTTPOperation::didReceiveData(const mv::Data& data) {
    if (!isActualRunLoopThread() || connection_ == nullptr || data.empty()) return;
    std::unique_lock guard(lock_);
    if (firstData_ && !dataAccumulator_) {
        firstData_ = false;
        // isStatusCodeAcceptable takes lock_ again while it is held here, so this path depends on
        // a lock that one thread may take twice.
        if (!responseOutputStream_ || !isStatusCodeAcceptable()) {
            const uint64_t expected = lastResponse_ && lastResponse_->expectedContentLength
                                          ? *lastResponse_->expectedContentLength
                                          : uint64_t(defaultResponseSize_);
            // An announced length is checked before anything is reserved: with a maximum of
            // 1048576, a Content-Length of 2000000 ends the operation at once. Without a length,
            // the default size is reserved instead.
            if (expected > maximumResponseSize_) {
                guard.unlock();
                finishWithError(mv::Error(kTFHTTPOperationErrorDomain, -1));
                return;
            }
            dataAccumulator_.emplace();
            dataAccumulator_->reserve(size_t(expected));
        } else {
            responseOutputStream_->open();
        }
    }
    if (!dataAccumulator_) {
        // The lock is released first so that a slow stream does not block the accessors on other
        // threads.
        guard.unlock();
        writeToOutputStream(data);
        return;
    }
    // The announced length may be absent or too small, so the real total is checked for every
    // chunk. With 1048000 bytes held and a maximum of 1048576, a chunk of 576 still fits and one
    // of 577 is refused, leaving no partial body behind.
    if (dataAccumulator_->size() + data.size() > maximumResponseSize_) {
        guard.unlock();
        finishWithError(mv::Error(kTFHTTPOperationErrorDomain, -1));
        return;
    }
    dataAccumulator_->insert(dataAccumulator_->end(), data.begin(), data.end());
}

void TFHTTPOperation::writeToOutputStream(const mv::Data& data) {
    const std::shared_ptr<mv::OutputStream> stream = responseOutputStream();
    // A reply refused its memory buffer has no stream either: it has finished already.
    if (!stream) return;
    // A stream may take fewer bytes than offered, so the loop goes on from where the last write
    // stopped.
    size_t written = 0;
    while (written < data.size()) {
        const long taken = stream->write(data.data() + written, data.size() - written);
        // Zero counts as failure too, since a stream that takes nothing would keep the loop
        // running forever. The stream's own error is preferred, with -2 as the fallback.
        if (taken <= 0) {
            std::optional<mv::Error> error = stream->streamError();
            finishWithError(error ? *error : mv::Error(kTFHTTPOperationErrorDomain, -2));
            return;
        }
        written += size_t(taken);
    }
}

void TFHTTPOperation::didFinish() {
    if (!isActualRunLoopThread() || connection_ == nullptr || !isExecuting()) return;
    // Bytes can still be waiting when the reply finishes. They are delivered before the verdict,
    // and since that may itself end the operation through the size limit or a failed write,
    // isExecuting is asked again.
    if (connection_->bytesAvailable() > 0) {
        const QByteArray rest = connection_->readAll();
        didReceiveData(mv::Data(rest.begin(), rest.end()));
        if (!isExecuting()) return;
    }
    const bool answered = lastResponse() && isHTTPStatusError(connection_->error());
    if (!answered) {
        finishWithError(transportError(connection_));
        return;
    }
    int status;
    {
        std::lock_guard guard(lock_);
        // A body that is already set means the outcome was decided before, so a second call
        // changes nothing.
        if (responseBody_) return;
        // The body is published before the checks, so it is readable even when the status or type
        // is refused. It is empty when the reply went to a stream or had no body.
        responseBody_ = dataAccumulator_ ? std::move(*dataAccumulator_) : mv::Data{};
        dataAccumulator_.reset();
        status = lastResponse_->statusCode;
    }
    if (!isStatusCodeAcceptable()) {
        // The status itself is the error code here, so a 404 is reported as 404, apart from the
        // negative codes this class uses for its own failures.
        finishWithError(mv::Error(kTFHTTPOperationErrorDomain, status));
    } else if (!isContentTypeAcceptable()) {
        finishWithError(mv::Error(kTFHTTPOperationErrorDomain, -3));
    } else {
        // The service has the body: its stored copy goes before anyone hears of the success.
        if (serializedPath_) {
            mv::Error ignored;
            FileManager::defaultManager().removeItemAtPath(*serializedPath_, &ignored);
        }
        finishWithError(std::nullopt);
    }
}

void TFHTTPOperation::operationWillFinish() {
    if (!isActualRunLoopThread() || connection_ == nullptr) return;
    // Later callbacks of the connection are dropped with it.
    QNetworkReply* reply = std::exchange(connection_, nullptr);
    // The signals must be cut before abort(), which emits finished and would otherwise call back
    // into didFinish.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    // This may run inside one of the reply's own signals, so deletion has to wait for the event
    // loop.
    reply->deleteLater();
    if (auto stream = responseOutputStream()) stream->close();
}

}  // namespace mv::betasdk

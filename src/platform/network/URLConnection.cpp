/*
 * Carries one HTTP request through Qt's network classes and relays the reply to a delegate: the
 * response head first, then the body chunks, then the end or a failure. connectionWithRequest()
 * builds the whole chain and enters the connection in a global set, whose reference keeps it alive
 * until end() takes it out. The delegate pointer doubles as the running state, so the handlers
 * test it before they report. A delegate may cancel from within a call, which is why the handlers
 * hold their own references to the delegate and the connection and check the state again
 * afterwards.
 */
#include "platform/network/URLConnection.h"

#include <QAuthenticator>
#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <set>

#include "platform/foundation/RunLoop.h"
#include "platform/network/HTTPCookieStorage.h"

namespace mv {

struct URLConnection::Private {
    // Both Qt pointers turn null by themselves when Qt deletes the object, so a test for null is
    // enough before use.
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    // Present from the start until end() resets it; isRunning() and the signal handlers go by
    // this.
    std::shared_ptr<URLConnectionDelegate> delegate;
    bool responseSent = false;
    // The request went out and nothing of an answer, a redirection or a challenge came since.
    bool awaitingAnswer = false;
    // Set when the delegate gives no credential. It holds back the body of the refusal in
    // readyRead() and makes finished() report a cancelled authentication.
    bool authenticationCancelled = false;
    // Credentials given so far: the first challenge reports 0 earlier failures, and a second one,
    // after a refused credential, reports 1.
    int challengesAnswered = 0;
};

namespace {

// Running connections, kept alive as the run loop keeps a scheduled timer.
std::set<std::shared_ptr<URLConnection>>& runningConnections() {
    static std::set<std::shared_ptr<URLConnection>> connections;
    return connections;
}

QNetworkRequest::CacheLoadControl cacheControl(URLRequestCachePolicy policy) {
    switch (policy) {
        case URLRequestCachePolicy::ReloadIgnoringLocalCacheData: return QNetworkRequest::AlwaysNetwork;
        case URLRequestCachePolicy::ReturnCacheDataElseLoad: return QNetworkRequest::PreferCache;
        case URLRequestCachePolicy::ReturnCacheDataDontLoad: return QNetworkRequest::AlwaysCache;
        // Leaves the switch for PreferNetwork below, which is also Qt's own default.
        case URLRequestCachePolicy::UseProtocolCachePolicy: break;
    }
    return QNetworkRequest::PreferNetwork;
}

// Whether the request carries a secret that must not reach the disk cache with it.
bool carriesCredential(const URLRequest& request, const QUrl& url) {
    if (request.valueForHTTPHeaderField("Authorization") || request.valueForHTTPHeaderField("Proxy-Authorization"))
        return true;
    // Names are compared decoded and in lower case, so "%54oken" is found as "token".
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        const QString key = name.toLower();
        // A part of the name is enough here: "access_token" matches "token".
        for (const char* secret : {"password", "passwd", "token", "secret", "verifier"})
            if (key.contains(QLatin1String(secret))) return true;
        // Compared whole, because "pin" also occurs inside harmless names such as "shipping".
        if (key == QLatin1String("pin")) return true;
    }
    return false;
}

// Qt reports HTTP error statuses as reply errors; here they are ordinary responses.
bool isHTTPStatusError(QNetworkReply::NetworkError error) {
    // The two ranges are Qt's errors for 4xx and 5xx answers, for example ContentNotFoundError for
    // 404. Qt reports status 400 as ProtocolInvalidOperationError, which lies outside both and is
    // named separately.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

Error transportError(QNetworkReply::NetworkError error, const QString& text) {
    int code = kURLErrorUnknown;
    switch (error) {
        case QNetworkReply::ConnectionRefusedError: code = kURLErrorCannotConnectToHost; break;
        case QNetworkReply::RemoteHostClosedError: code = kURLErrorNetworkConnectionLost; break;
        case QNetworkReply::HostNotFoundError: code = kURLErrorCannotFindHost; break;
        case QNetworkReply::TimeoutError:
        // Qt ends a reply that exceeds its transfer time-out with OperationCanceledError. The
        // connection's own cancel() disconnects the signals before it aborts, so that case does
        // not arrive here as a time-out.
        case QNetworkReply::OperationCanceledError: code = kURLErrorTimedOut; break;
        case QNetworkReply::SslHandshakeFailedError: code = kURLErrorServerCertificateUntrusted; break;
        case QNetworkReply::AuthenticationRequiredError: code = kURLErrorUserCancelledAuthentication; break;
        case QNetworkReply::ProtocolUnknownError: code = kURLErrorUnsupportedURL; break;
        default:
            if (error >= QNetworkReply::SslHandshakeFailedError && error <= QNetworkReply::TemporaryNetworkFailureError)
                code = kURLErrorSecureConnectionFailed;
            break;
    }
    return Error::withDescription(kURLErrorDomain, code, text.toStdString());
}

}  // namespace

URLConnection::URLConnection(URLRequest request) : request_(std::move(request)), d_(std::make_unique<Private>()) {}

URLConnection::~URLConnection() {
    if (d_->reply) {
        // abort() can emit finished at once, so the signals are cut first and no handler meets a
        // connection that is being destroyed.
        d_->reply->disconnect();
        d_->reply->abort();
    }
    // The manager owns the reply; deleting later keeps a reply whose signal is being delivered.
    if (d_->manager) d_->manager->deleteLater();
}

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(const URLRequest& request,
                                                                   std::shared_ptr<URLConnectionDelegate> delegate) {
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) return nullptr;
    // Qt's network classes need an application object, so this comes before the manager is made.
    RunLoop::ensureApplication();

    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<URLConnection> connection(new URLConnection(request));
    Private& d = *connection->d_;
    d.delegate = std::move(delegate);
    d.manager = new QNetworkAccessManager();
    // The reply has to outlive its finished signal, since finished() still reads its status and
    // remaining body; it goes with the manager.
    d.manager->setAutoDeleteReplies(false);
    // The shared cookie store and cache are lent, not given: the manager would delete them.
    HTTPCookieStorage& storage = HTTPCookieStorage::sharedHTTPCookieStorage();
    d.manager->setCookieJar(storage.cookieJar());
    // setCookieJar() has just made the manager the parent of the jar, so clearing the parent has
    // to follow it. The same order holds for the cache.
    storage.cookieJar()->setParent(nullptr);
    d.manager->setCache(storage.cache());
    storage.cache()->setParent(nullptr);

    QNetworkRequest qRequest(url);
    for (const auto& [field, value] : request.headerFields)
        qRequest.setRawHeader(QByteArray::fromStdString(field), QByteArray::fromStdString(value));
    qRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheControl(request.cachePolicy));
    // Runs after the policy was set and overrides it: a request with a token in its query goes to
    // the network even under ReturnCacheDataElseLoad, and its reply is not saved.
    if (!request.allowsDiskCache || carriesCredential(request, url)) {
        qRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    if (!request.HTTPShouldHandleCookies) {
        qRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    qRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Qt follows redirections itself, except from https to http.
    qRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt takes milliseconds, so 60.0 becomes 60000. The limit is on time without transferred
    // bytes, not on the whole load; zero or less sets no limit here.
    if (request.timeoutInterval > 0) qRequest.setTransferTimeout(int(request.timeoutInterval * 1000));

    // The handlers capture a weak pointer, since a strong one held by the manager's connections
    // would keep the connection alive in a cycle.
    std::weak_ptr<URLConnection> weak = connection;
    QObject::connect(d.manager, &QNetworkAccessManager::authenticationRequired,
                     [weak](QNetworkReply*, QAuthenticator* authenticator) {
                         auto self = weak.lock();
                         if (!self || !self->d_->delegate) return;
                         self->d_->awaitingAnswer = false;  // the request goes again with the answer
                         URLAuthenticationChallenge challenge;
                         challenge.host = QUrl(QString::fromStdString(self->request_.url)).host().toStdString();
                         challenge.realm = authenticator->realm().toStdString();
                         challenge.previousFailureCount = self->d_->challengesAnswered;
                         // The copy keeps the delegate alive through the call even if it cancels
                         // the connection, which resets the stored pointer.
                         auto delegate = self->d_->delegate;
                         auto credential = delegate->connectionDidReceiveAuthenticationChallenge(*self, challenge);
                         if (!credential) {
                             // With the authenticator left unfilled, Qt gives up and finishes the
                             // reply with an error, which finished() turns into the cancellation
                             // error.
                             self->d_->authenticationCancelled = true;
                             return;
                         }
                         ++self->d_->challengesAnswered;
                         authenticator->setUser(QString::fromStdString(credential->user));
                         authenticator->setPassword(QString::fromStdString(credential->password));
                     });

    // Only a plain GET meets the cache: Qt keeps and serves no reply of a custom request.
    if (request.httpMethod == "GET" && request.httpBody.empty())
        d.reply = d.manager->get(qRequest);
    else
        d.reply = d.manager->sendCustomRequest(qRequest, QByteArray::fromStdString(request.httpMethod),
                                               QByteArray::fromStdString(request.httpBody));
    // Qt delivers these signals from the event loop, so connecting after the request was started
    // misses none.
    QObject::connect(d.reply, &QNetworkReply::readyRead, [weak] {
        if (auto self = weak.lock()) self->readyRead();
    });
    QObject::connect(d.reply, &QNetworkReply::finished, [weak] {
        if (auto self = weak.lock()) self->finished();
    });
    QObject::connect(d.reply, &QNetworkReply::requestSent, [weak] {
        if (auto self = weak.lock()) self->requestSent();
    });
    // A sign of life from the host clears the flag, so that sending again after a redirection is
    // not taken for a retry in requestSent().
    auto answered = [weak] {
        if (auto self = weak.lock()) self->d_->awaitingAnswer = false;
    };
    QObject::connect(d.reply, &QNetworkReply::metaDataChanged, answered);
    QObject::connect(d.reply, &QNetworkReply::readyRead, answered);
    QObject::connect(d.reply, &QNetworkReply::redirected, answered);
    // From here on the caller may drop the returned pointer without stopping the load.
    runningConnections().insert(connection);
    return connection;
}

bool URLConnection::isRunning() const {
    return d_->delegate != nullptr;
}

// Reached through readyRead(), which finished() calls too, so a reply without a body still reports
// its head before the end.
void URLConnection::sendResponseOnce() {
    if (d_->responseSent || !d_->delegate) return;
    d_->responseSent = true;
    HTTPURLResponse response;
    // The reply's address, which after redirections is the final one and may differ from the
    // request's.
    response.url = d_->reply->url().toString().toStdString();
    response.statusCode = d_->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : d_->reply->rawHeaderPairs()) {
        response.headerFields.emplace_back(name.toStdString(), value.toStdString());
    }
    const QVariant length = d_->reply->header(QNetworkRequest::ContentLengthHeader);
    response.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    auto delegate = d_->delegate;
    delegate->connectionDidReceiveResponse(*this, response);
}

void URLConnection::readyRead() {
    auto keep = shared_from_this();
    // What arrives after a cancelled challenge is the body of the refusal, which the delegate must
    // not take for the answer.
    if (d_->authenticationCancelled) return;
    sendResponseOnce();
    // The delegate may have cancelled while it was given the response.
    if (!d_->delegate || !d_->reply) return;
    const QByteArray chunk = d_->reply->readAll();
    if (chunk.isEmpty()) return;
    auto delegate = d_->delegate;
    delegate->connectionDidReceiveData(*this, chunk.toStdString());
}

void URLConnection::finished() {
    auto keep = shared_from_this();
    if (!d_->delegate || !d_->reply) return;
    const auto error = d_->reply->error();
    const bool hasStatus = d_->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A 404 has a status and a status error, so it goes on as an ordinary response. A refused
    // connection has no status and fails. A connection lost in mid-body has a status, but its
    // error is no status error, so it fails too.
    if (error != QNetworkReply::NoError && (d_->authenticationCancelled || !hasStatus || !isHTTPStatusError(error))) {
        const Error failure = d_->authenticationCancelled
                                  ? Error::withDescription(kURLErrorDomain, kURLErrorUserCancelledAuthentication,
                                                           "The authentication challenge was cancelled.")
                                  : transportError(error, d_->reply->errorString());
        auto delegate = d_->delegate;
        // Ended before the report, so the delegate finds isRunning() false when it is called.
        end();
        delegate->connectionDidFailWithError(*this, failure);
        return;
    }
    // Delivers the head if it is still due and whatever body is left, so both come before the end.
    readyRead();
    if (!d_->delegate) return;  // cancelled from a delegate call
    auto delegate = d_->delegate;
    end();
    delegate->connectionDidFinishLoading(*this);
}

void URLConnection::requestSent() {
    if (!d_->delegate) return;
    // The first sending sets the flag. A challenge or redirection clears it, so the next sending
    // sets it again; finding it still set means that nothing came in between.
    if (!d_->awaitingAnswer) {
        d_->awaitingAnswer = true;
        return;
    }
    // Sent again without an answer: the host closed the connection after taking the request, and
    // Qt tries once more on a new one. No connection is reused here (a manager of its own each),
    // so this is no stale keep-alive connection; a retry that the host leaves waiting would only
    // end at the time-out. Fail at once, as the first close deserves.
    auto keep = shared_from_this();
    // Copied before cancel(), which drops the stored delegate that the failure is reported to.
    auto delegate = d_->delegate;
    cancel();
    delegate->connectionDidFailWithError(*this, Error::withDescription(kURLErrorDomain, kURLErrorNetworkConnectionLost,
                                                                       "The network connection was lost."));
}

void URLConnection::cancel() {
    auto keep = shared_from_this();
    if (d_->reply) {
        // Without this, abort() would emit finished and the delegate would hear of a time-out
        // after cancelling.
        d_->reply->disconnect();
        d_->reply->abort();
    }
    end();
}

void URLConnection::end() {
    d_->delegate.reset();
    // The set may hold the last reference; this one keeps the object from being destroyed inside
    // its own method. A second call finds nothing to erase and does no harm.
    auto keep = shared_from_this();
    runningConnections().erase(keep);
}

}  // namespace mv

/*
 * Runs a URL request and reports its course through blocks. An internal object holds the request,
 * the credentials and the blocks, starts the connection with itself as delegate, and passes on the
 * response, the chunks and the end. On top of it, the request functions either collect the body in
 * memory and hand it over whole, or pass the chunks straight to the caller. The network indicator
 * goes on when a connection starts and off when it finishes, fails or is stopped.
 */
#include "online/request/NSURLConnectionBlocks.h"

#include <span>

#include "online/request/NetworkActivity.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"

namespace mv {

std::shared_ptr<NSURLConnectionBlockInternal> NSURLConnectionBlockInternal::initWithRequest(
    URLRequest request, std::optional<std::string> user, std::optional<std::string> password,
    NSURLConnectionResponseBlock response, NSURLConnectionProgressBlock progress,
    NSURLConnectionInternalFinishBlock finish) {
    // Nothing runs until start(). The object must be owned by a shared_ptr, because start() takes
    // a reference to it through shared_from_this.
    std::shared_ptr<NSURLConnectionBlockInternal> object(new NSURLConnectionBlockInternal());
    object->request_ = std::move(request);
    object->username_ = std::move(user);
    object->password_ = std::move(password);
    object->responseBlock_ = std::move(response);
    object->progressBlock_ = std::move(progress);
    object->finishBlock_ = std::move(finish);
    return object;
}

NSURLConnectionBlockInternal::~NSURLConnectionBlockInternal() {
    if (connection_) connection_->cancel();
}

void NSURLConnectionBlockInternal::start() {
    // A second start while a connection is held does nothing. An empty URL returns without calling
    // the finish block.
    if (connection_ || request_.url.empty()) return;
    connection_ = URLConnection::connectionWithRequest(request_, shared_from_this());
    if (!connection_) {
        // A request that cannot be made fails as the platform reports it: later, to the finish block.
        auto self = shared_from_this();
        // self keeps the object alive until the delayed call has run. The indicator is not on yet,
        // so this path has nothing to turn off.
        RunLoop::main().performAfterDelay(this, "connectionDidFail", [self] {
            self->error_ = Error::withDescription(kURLErrorDomain, kURLErrorUnsupportedURL, "unsupported URL");
            if (self->finishBlock_) self->finishBlock_(self->response_, self->error_);
        }, 0);
        return;
    }
    setNetworkActivityIndicatorVisible(true);
}

void NSURLConnectionBlockInternal::stopConnection() {
    // With no running connection the indicator is left alone too. The finish block is not called
    // from here, so whoever cancels must do their own clean-up.
    if (!connection_ || !connection_->isRunning()) return;
    connection_->cancel();
    setNetworkActivityIndicatorVisible(false);
}

void NSURLConnectionBlockInternal::cancel() {
    stopConnection();
}

void NSURLConnectionBlockInternal::connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) {
    response_ = response;
    // Only the low 32 bits are kept; an unknown length stays -1.
    expectedSize_ = int32_t(uint32_t(uint64_t(response.expectedContentLength)));
    // Restarts with each response, so progress relates to the latest one.
    receivedSize_ = 0;
    bool stop = false;
    if (responseBlock_) responseBlock_(response, &stop);
    if (stop) stopConnection();
}

void NSURLConnectionBlockInternal::connectionDidReceiveData(URLConnection&, const std::string& chunk) {
    receivedSize_ += int32_t(chunk.size());
    bool stop = false;
    // The fraction includes this chunk: 250 bytes and then 500 out of 1000 give 0.75. With an
    // unknown length of -1 it is negative, 500 bytes giving -500, so a block must test the sign
    // before using it.
    if (progressBlock_) progressBlock_(chunk, float(receivedSize_) / float(expectedSize_), &stop);
    if (stop) stopConnection();
}

void NSURLConnectionBlockInternal::connectionDidFinishLoading(URLConnection&) {
    error_.reset();
    if (finishBlock_) finishBlock_(response_, std::nullopt);
    setNetworkActivityIndicatorVisible(false);
}

void NSURLConnectionBlockInternal::connectionDidFailWithError(URLConnection&, const Error& error) {
    error_ = error;
    if (finishBlock_) finishBlock_(response_, error_);
    setNetworkActivityIndicatorVisible(false);
}

std::optional<URLCredential> NSURLConnectionBlockInternal::connectionDidReceiveAuthenticationChallenge(
    URLConnection&, const URLAuthenticationChallenge& challenge) {
    // A second challenge means the credential was refused: give up rather than loop.
    if (challenge.previousFailureCount > 0) return std::nullopt;
    // A request made without a name or password answers the first challenge with empty ones.
    return URLCredential{username_.value_or(""), password_.value_or("")};
}

namespace {

void startCollecting(const URLRequest& request, std::optional<std::string> user, std::optional<std::string> password,
                     NSURLConnectionResponseBlock response, NSURLConnectionFinishBlock finish) {
    // Shared by two of the blocks below: one appends each chunk, the other reads the result. They
    // keep it alive after this function returns.
    auto body = std::make_shared<std::string>();
    auto object = NSURLConnectionBlockInternal::initWithRequest(
        request, std::move(user), std::move(password),
        [response](const HTTPURLResponse& head, bool* stop) {
            if (response) response(head, stop);
        },
        [body](const std::string& chunk, float, bool*) { body->append(chunk); },
        [body, finish](const std::optional<HTTPURLResponse>& head, const std::optional<Error>& error) {
            // On failure the body holds whatever had arrived by then.
            if (finish) finish(head, *body, error);
        });
    object->start();
}

}  // namespace

void NSURLConnection::request(const URLRequest& request, NSURLConnectionResponseBlock response,
                              NSURLConnectionFinishBlock finish) {
    startCollecting(request, std::nullopt, std::nullopt, std::move(response), std::move(finish));
}

void NSURLConnection::request(const URLRequest& request, const std::string& user, const std::string& password,
                              NSURLConnectionResponseBlock response, NSURLConnectionFinishBlock finish) {
    startCollecting(request, user, password, std::move(response), std::move(finish));
}

void NSURLConnection::request(const URLRequest& request, NSURLConnectionResponseBlock response,
                              NSURLConnectionProgressBlock progress, NSURLConnectionInternalFinishBlock finish) {
    // Collects nothing: the chunks go to the progress block, and a caller who wants the body must
    // keep them.
    NSURLConnectionBlockInternal::initWithRequest(request, std::move(response), std::move(progress), std::move(finish))
        ->start();
}

void NSURLConnection::requestImageAtURL(const std::string& url, NSURLConnectionImageBlock completion) {
    startCollecting(URLRequest(url), std::nullopt, std::nullopt, nullptr,
                    [completion](const std::optional<HTTPURLResponse>&, const std::string& body,
                                 const std::optional<Error>&) {
                        if (!completion) return;
                        const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
                        // Neither the error nor the status is looked at: the bytes that arrived go
                        // to the image decoder, so the result depends on them alone. The span only
                        // views body and does not own it.
                        completion(UIImage::imageWithData(std::span<const uint8_t>(bytes, body.size())));
                    });
}

}  // namespace mv

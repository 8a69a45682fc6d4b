// One HTTP request on the main run loop reported to blocks instead of a delegate: once when the
// response head arrives, for every chunk, and once at the end. It can answer an authentication
// challenge once with a fixed user name and password, and keeps the network-activity count
// raised while it runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/network/URLConnection.h"

namespace mv {

class UIImage;

// (response, stop): setting *stop cancels the request; nothing further is reported.
using NSURLConnectionResponseBlock = std::function<void(const HTTPURLResponse& response, bool* stop)>;
// (chunk, fraction received, stop); the fraction is negative when the length is unknown.
using NSURLConnectionProgressBlock = std::function<void(const std::string& chunk, float fraction, bool* stop)>;
// (the last response or none, transport error or none).
using NSURLConnectionInternalFinishBlock =
    std::function<void(const std::optional<HTTPURLResponse>& response, const std::optional<Error>& error)>;
// (the last response or none, the whole body received, transport error or none).
using NSURLConnectionFinishBlock = std::function<void(const std::optional<HTTPURLResponse>& response,
                                                      const std::string& body, const std::optional<Error>& error)>;
using NSURLConnectionImageBlock = std::function<void(std::shared_ptr<UIImage> image)>;

// The delegate of one connection; the connection keeps it alive while it runs.
class NSURLConnectionBlockInternal : public URLConnectionDelegate,
                                     public std::enable_shared_from_this<NSURLConnectionBlockInternal> {
public:
    static std::shared_ptr<NSURLConnectionBlockInternal> initWithRequest(
        URLRequest request, std::optional<std::string> user, std::optional<std::string> password,
        NSURLConnectionResponseBlock response, NSURLConnectionProgressBlock progress,
        NSURLConnectionInternalFinishBlock finish);
    static std::shared_ptr<NSURLConnectionBlockInternal> initWithRequest(URLRequest request,
                                                                         NSURLConnectionResponseBlock response,
                                                                         NSURLConnectionProgressBlock progress,
                                                                         NSURLConnectionInternalFinishBlock finish) {
        return initWithRequest(std::move(request), std::nullopt, std::nullopt, std::move(response),
                               std::move(progress), std::move(finish));
    }
    ~NSURLConnectionBlockInternal() override;

    // Creates the connection and raises the activity count; a second start does nothing.
    void start();
    // Cancels a running connection and lowers the count; no block is called.
    void cancel();

    const std::optional<HTTPURLResponse>& response() const { return response_; }
    const std::optional<Error>& error() const { return error_; }

private:
    NSURLConnectionBlockInternal() = default;
    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse&) override;
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override;
    void connectionDidFinishLoading(URLConnection&) override;
    void connectionDidFailWithError(URLConnection&, const Error&) override;
    std::optional<URLCredential> connectionDidReceiveAuthenticationChallenge(URLConnection&,
                                                                           const URLAuthenticationChallenge&) override;
    void stopConnection();

    URLRequest request_;
    std::shared_ptr<URLConnection> connection_;
    std::optional<HTTPURLResponse> response_;
    std::optional<Error> error_;
    int32_t receivedSize_ = 0;
    int32_t expectedSize_ = 0;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    NSURLConnectionResponseBlock responseBlock_;
    NSURLConnectionProgressBlock progressBlock_;
    NSURLConnectionInternalFinishBlock finishBlock_;
};

// The category's class methods; each creates one delegate object, starts it and returns nothing.
namespace NSURLConnection {

// Collects the body; the program always passes both blocks, and a missing one is skipped.
void request(const URLRequest& request, NSURLConnectionResponseBlock response, NSURLConnectionFinishBlock finish);
// The same, answering the first authentication challenge with the user name and password.
void request(const URLRequest& request, const std::string& user, const std::string& password,
             NSURLConnectionResponseBlock response, NSURLConnectionFinishBlock finish);
// Hands the three blocks (each optional) to the delegate unchanged; no body is collected.
void request(const URLRequest& request, NSURLConnectionResponseBlock response, NSURLConnectionProgressBlock progress,
             NSURLConnectionInternalFinishBlock finish);
// GET of the address; the block gets the image made from the body, or none.
void requestImageAtURL(const std::string& url, NSURLConnectionImageBlock completion);

}  // namespace NSURLConnection

}  // namespace mv

// One call of the social network's REST or Graph interface: the address with its parameters, a
// multipart body for POST, and the JSON reply turned into values or into an error of
// "facebookErrDomain".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/facebook/FBParams.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/network/URLConnection.h"

namespace mv {

inline constexpr const char* kFacebookErrorDomain = "facebookErrDomain";
inline constexpr int kFacebookGenericErrorCode = 10000;
inline constexpr const char* kFBMultipartBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";

class FBRequest;

// Every call is optional.
class FBRequestDelegate {
public:
    virtual ~FBRequestDelegate() = default;
    virtual void requestLoading(FBRequest&) {}
    virtual void requestDidReceiveResponse(FBRequest&, const HTTPURLResponse&) {}
    virtual void requestDidFailWithError(FBRequest&, const Error&) {}
    virtual void requestDidLoad(FBRequest&, const Value& /*result*/) {}
    virtual void requestDidLoadRawResponse(FBRequest&, const Data& /*body*/) {}
};

// (result, error): a dictionary or an array, or the reply's bytes when it was no such JSON; a
// null result with an error.
using FBRequestCompletion = std::function<void(const Value& result, const std::optional<Error>& error)>;

class FBRequest : public URLConnectionDelegate, public std::enable_shared_from_this<FBRequest> {
public:
    static constexpr double kTimeoutInterval = 180;

    static std::shared_ptr<FBRequest> getRequestWithParams(FBParams params, std::string httpMethod,
                                                           std::weak_ptr<FBRequestDelegate> delegate,
                                                           std::string requestURL, FBRequestCompletion completion);
    ~FBRequest() override;

    // The address with the text parameters: the base, "&" when it already has a query or "?",
    // then the pairs in order (so a call without parameters ends in the separator). Images and
    // byte data never go into the address.
    static std::string serializeURL(const std::string& baseURL, const FBParams& params,
                                    std::string_view httpMethod = "GET");
    // The reply body as the social network writes it: "true", "false", or a JSON array or
    // object, which may describe an error. The result is null when there is an error or when
    // the text is no such JSON (then *error stays empty too).
    static Value parseJsonResponse(std::string_view body, std::optional<Error>& error);
    // The multipart body of a POST: every text parameter, then every image (as PNG) and byte
    // data, each closed by the boundary line; no final "--".
    std::string generatePostBody() const;

    // Sends the request; the delegate hears requestLoading first.
    void connect();
    // True while the connection runs.
    bool loading() const { return connection_ != nullptr; }

    const std::weak_ptr<FBRequestDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<FBRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& url() const { return url_; }
    const std::string& httpMethod() const { return httpMethod_; }
    const FBParams& params() const { return params_; }
    FBParams& params() { return params_; }

private:
    FBRequest(FBParams params, std::string httpMethod, std::weak_ptr<FBRequestDelegate> delegate, std::string url,
              FBRequestCompletion completion);

    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse&) override;
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override;
    void connectionDidFinishLoading(URLConnection&) override;
    void connectionDidFailWithError(URLConnection&, const Error&) override;

    void handleResponseData(const std::string& body);
    void failWithError(const Error& error);
    void complete(const Value& result, const std::optional<Error>& error);
    void release();
    template <typename Call>
    void tell(Call call) {
        if (auto delegate = delegate_.lock()) call(*delegate);
    }

    std::weak_ptr<FBRequestDelegate> delegate_;
    std::string url_;
    std::string httpMethod_;
    FBParams params_;
    std::shared_ptr<URLConnection> connection_;
    std::optional<std::string> responseText_;
    FBRequestCompletion completion_;
};

}  // namespace mv

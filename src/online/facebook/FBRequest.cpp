/*
 * Sends one call and turns its reply into a value or an error. connect builds the address and, for
 * POST, the body; the connection then calls back with the response, the chunks gathered in
 * responseText_, and the end. The whole text is parsed once at the end, and either way the
 * completion hears the outcome before the delegate does. release comes last, so loading() turns
 * false only after both have been told.
 */
#include "online/facebook/FBRequest.h"

#include "online/json/SMJSON.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/graphics/Image.h"

namespace mv {
namespace {

constexpr const char* kUserAgent = "FacebookConnect";

Error facebookError(int64_t code, Value::Dictionary userInfo) {
    return Error(kFacebookErrorDomain, code, std::move(userInfo));
}

}  // namespace

std::shared_ptr<FBRequest> FBRequest::getRequestWithParams(FBParams params, std::string httpMethod,
                                                           std::weak_ptr<FBRequestDelegate> delegate,
                                                           std::string requestURL, FBRequestCompletion completion) {
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<FBRequest>(new FBRequest(std::move(params), std::move(httpMethod), std::move(delegate),
                                                    std::move(requestURL), std::move(completion)));
}

FBRequest::FBRequest(FBParams params, std::string httpMethod, std::weak_ptr<FBRequestDelegate> delegate,
                     std::string url, FBRequestCompletion completion)
    : delegate_(std::move(delegate)),
      url_(std::move(url)),
      httpMethod_(std::move(httpMethod)),
      params_(std::move(params)),
      completion_(std::move(completion)) {}

FBRequest::~FBRequest() {
    // Dropping the last reference to a request that still runs stops it, and neither the
    // completion nor the delegate is told.
    if (connection_) connection_->cancel();
}

std::string FBRequest::serializeURL(const std::string& baseURL, const FBParams& params, std::string_view) {
    const char* separator = baseURL.find('?') == std::string::npos ? "?" : "&";
    return baseURL + separator + FBQueryString(params);
}

Value FBRequest::parseJsonResponse(std::string_view body, std::optional<Error>& error) {
    error.reset();
    if (body == "true") return Value(Value::Dictionary{{"result", "true"}});
    if (body == "false") {
        error = facebookError(kFacebookGenericErrorCode, {{"error_msg", "This operation can not be completed"}});
        return Value();
    }
    // Bytes that are not UTF-8 make no text, which the parser refuses like any other non-JSON.
    SMJSON parser;
    std::optional<Value> parsed = parser.objectWithString(body);
    // Null without an error tells handleResponseData to hand out the raw bytes instead.
    if (!parsed) return Value();
    const Value::Dictionary* dictionary = parsed->getDictionary();
    if (!dictionary) return *std::move(parsed);
    // The order matters: "error" wins over "error_code", which wins over a bare message.
    // {"error_code": 190, "error_msg": "x"} gives an error of code 190 with the whole dictionary
    // as its user info; a reply with only "error_msg" gets the generic 10000.
    if (dictionary->contains("error")) {
        error = facebookError(kFacebookGenericErrorCode, *dictionary);
    } else if (auto code = dictionary->find("error_code"); code != dictionary->end()) {
        error = facebookError(code->second.toInteger(), *dictionary);
    } else if (dictionary->contains("error_msg") || dictionary->contains("error_reason")) {
        error = facebookError(kFacebookGenericErrorCode, *dictionary);
    }
    if (error) return Value();
    return *std::move(parsed);
}

std::string FBRequest::generatePostBody() const {
    const std::string boundary = kFBMultipartBoundary;
    // One boundary line both ends a part and opens the next, so the body writes an opening line
    // just once, before the first part.
    const std::string closing = "\r\n--" + boundary + "\r\n";
    std::string body = "--" + boundary + "\r\n";
    for (const auto& [key, value] : params_) {
        if (const std::string* text = std::get_if<std::string>(&value))
            body += "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + *text + closing;
    }
    // A second pass over the same pairs puts images and bytes after the text, whatever order they
    // were set in.
    for (const auto& [key, value] : params_) {
        if (std::holds_alternative<std::string>(value)) continue;
        body += "Content-Disposition: form-data; filename=\"" + key + "\"\r\n";
        if (const auto* image = std::get_if<std::shared_ptr<UIImage>>(&value)) {
            const Data png = UIImagePNGRepresentation(image->get());
            body += "Content-Type: image/png\r\n\r\n";
            body.append(png.begin(), png.end());
        } else {
            const Data& bytes = std::get<Data>(value);
            body += "Content-Type: content/unknown\r\n\r\n";
            body.append(bytes.begin(), bytes.end());
        }
        body += closing;
    }
    return body;
}

void FBRequest::connect() {
    // The connection ends before a release by the caller could cut the request short.
    auto self = shared_from_this();
    // Told before the address and body are built, so a change the delegate makes through params()
    // still goes out.
    tell([&](FBRequestDelegate& d) { d.requestLoading(*this); });
    URLRequest request(serializeURL(url_, params_, httpMethod_));
    request.cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kTimeoutInterval;
    request.httpMethod = httpMethod_;
    request.setValue(kUserAgent, "User-Agent");
    if (httpMethod_ == "POST") {
        request.setValue(std::string("multipart/form-data; boundary=") + kFBMultipartBoundary, "Content-Type");
        request.httpBody = generatePostBody();
    }
    connection_ = URLConnection::connectionWithRequest(request, self);
    // An address the URL layer cannot load fails, in a later turn as the platform reports one,
    // instead of leaving the caller waiting.
    if (!connection_)
        DispatchQueue::main()->async([self] {
            self->failWithError(Error::withDescription(kURLErrorDomain, kURLErrorUnsupportedURL, "unsupported URL"));
        });
}

void FBRequest::connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) {
    // A further response starts the text afresh, so only what follows the last one is parsed.
    responseText_ = std::string();
    tell([&](FBRequestDelegate& d) { d.requestDidReceiveResponse(*this, response); });
}

void FBRequest::connectionDidReceiveData(URLConnection&, const std::string& chunk) {
    if (!responseText_) responseText_ = std::string();
    *responseText_ += chunk;
}

void FBRequest::connectionDidFinishLoading(URLConnection&) {
    // The callbacks below may drop the last outside reference; this one keeps the object alive
    // until release has run.
    auto self = shared_from_this();
    handleResponseData(responseText_.value_or(std::string()));
    release();
}

void FBRequest::connectionDidFailWithError(URLConnection&, const Error& error) {
    auto self = shared_from_this();
    failWithError(error);
}

void FBRequest::handleResponseData(const std::string& body) {
    const Data bytes(body.begin(), body.end());
    // The raw reply is passed on before parsing, so the delegate gets it even when it turns out to
    // describe an error.
    tell([&](FBRequestDelegate& d) { d.requestDidLoadRawResponse(*this, bytes); });
    std::optional<Error> error;
    Value result = parseJsonResponse(body, error);
    if (error) {
        failWithError(*error);
        return;
    }
    // A reply that is no JSON counts as a success here and arrives as bytes, so receivers must
    // check the kind of value.
    if (result.isNull()) result = Value(bytes);
    complete(result, std::nullopt);
    tell([&](FBRequestDelegate& d) { d.requestDidLoad(*this, result); });
}

void FBRequest::failWithError(const Error& error) {
    complete(Value(), error);
    tell([&](FBRequestDelegate& d) { d.requestDidFailWithError(*this, error); });
    release();
}

void FBRequest::complete(const Value& result, const std::optional<Error>& error) {
    if (!completion_) return;
    // Moved out and cleared before the call, so the completion runs at most once even if it leads
    // back here. The explicit null is needed because a moved-from std::function has no defined
    // content.
    FBRequestCompletion completion = std::move(completion_);
    completion_ = nullptr;
    completion(result, error);
}

void FBRequest::release() {
    responseText_.reset();
    connection_.reset();
}

}  // namespace mv

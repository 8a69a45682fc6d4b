/*
 * Keeps the session of one app: its token, expiration date and permissions, and the requests and
 * dialogs that use them. authorize opens the login dialog, which reports back through
 * fbDialogLogin or fbDialogNotLogin; these store the outcome, call the waiting completion, then
 * the session delegate, and let go of the dialog. REST and Graph calls meet in openUrl, which adds
 * the common parameters and, while the session is valid, the token. logout must send its request
 * before it clears the token.
 */
#include "online/facebook/Facebook.h"

#include <map>
#include <mutex>

#include "platform/foundation/URLEncoding.h"
#include "platform/network/HTTPCookieStorage.h"
#include "platform/network/URLRequest.h"
#include "platform/web/WebCookies.h"

namespace mv {
namespace {

constexpr const char* kDefaultRESTURL = "https://api.facebook.com";
constexpr const char* kDefaultGraphURL = "https://graph.facebook.com";
constexpr const char* kDefaultDialogURL = "https://m.facebook.com";
constexpr const char* kSDKVersion = "2";
// The scheme must stay equal to FBDialog::kRedirectScheme, by which the dialog recognises that the
// page has ended.
constexpr const char* kRedirectURL = "fbconnect://success";

std::string hostBase(const char* variable, const char* defaultURL) {
    std::string url = serviceBaseURL(variable, defaultURL);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// "https://m.example.com:8443/x" gives "m.example.com".
std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    // When nothing follows the host, find_first_of gives npos; the count is then huge and substr
    // stops at the end of the text.
    std::string host = url.substr(start, url.find_first_of(":/?#", start) - start);
    return host;
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    // {"email", "user_likes"} with "," gives "email,user_likes". Empty items at the front add no
    // separator, since the text is still empty.
    for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

}  // namespace

std::shared_ptr<Facebook> Facebook::sharedFacebookForAppId(const std::string& appId) {
    // The lock covers both the lookup and the creation, so two threads asking for the same id get
    // one session. The map holds strong references, so a session made here lives until the process
    // ends.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<Facebook>> sessions;
    std::lock_guard guard(lock);
    auto& session = sessions[appId];
    if (!session) session = initWithAppId(appId);
    return session;
}

std::shared_ptr<Facebook> Facebook::initWithAppId(const std::string& appId) {
    // Each call makes a separate session that the map above does not know.
    return std::shared_ptr<Facebook>(new Facebook(appId));
}

std::string Facebook::restBaseURL() { return hostBase(kFacebookRESTURLVariable, kDefaultRESTURL) + "/method/"; }
std::string Facebook::graphBaseURL() { return hostBase(kFacebookGraphURLVariable, kDefaultGraphURL) + "/"; }
std::string Facebook::dialogBaseURL() { return hostBase(kFacebookDialogURLVariable, kDefaultDialogURL) + "/dialog/"; }

bool Facebook::isSessionValid() const {
    // A token without an expiration date is not valid. A lifetime of 0 passes, as the login dialog
    // turns it into the distant future.
    return accessToken_ && expirationDate_ && *expirationDate_ > Date::now();
}

// ---- signing in and out ----

void Facebook::authorize(const std::vector<std::string>& permissions, FBAuthorizeCompletion completion) {
    // A valid session answers at once without a dialog; the permissions asked for are neither
    // compared nor stored.
    if (isSessionValid()) {
        if (completion) completion(true);
        return;
    }
    authorizeCompletionBlock_ = std::move(completion);
    permissions_ = permissions;
    showLoginDialog();
}

// Unlike the overload with a completion, this one opens the dialog even when the session is still
// valid.
void Facebook::authorize(const std::vector<std::string>& permissions, std::weak_ptr<FBSessionDelegate> delegate) {
    permissions_ = permissions;
    sessionDelegate_ = std::move(delegate);
    showLoginDialog();
}

void Facebook::showLoginDialog() {
    lastSignInFailed_ = false;
    FBParams params{{"client_id", appId_}};
    if (!permissions_.empty()) params.set("scope", joined(permissions_, ","));
    // The dialog adds the type, the redirect address, the display and the version.
    dialog("oauth", std::move(params), {});
}

void Facebook::fbDialogLogin(const std::string& token, const std::optional<Date>& expirationDate) {
    // A callback below may drop the last outside reference to the session.
    auto self = shared_from_this();
    // Token and date are stored before the completion runs, because isSessionValid reads them. A
    // sign-in without a lifetime therefore passes false to the completion, although the delegate
    // hears fbDidLogin.
    accessToken_ = token;
    expirationDate_ = expirationDate;
    if (auto completion = std::move(authorizeCompletionBlock_)) {
        authorizeCompletionBlock_ = nullptr;
        completion(isSessionValid());
    }
    tellSession([](FBSessionDelegate& d) { d.fbDidLogin(); });
    // The dialog holds a strong reference to this session, so letting go of it here also breaks
    // the ownership cycle.
    loginDialog_.reset();
}

void Facebook::fbDialogNotLogin(bool cancelled) {
    auto self = shared_from_this();
    lastSignInFailed_ = !cancelled;
    if (auto completion = std::move(authorizeCompletionBlock_)) {
        authorizeCompletionBlock_ = nullptr;
        // The failed sign-in leaves an earlier token untouched, so the session is asked for its
        // state instead of passing false.
        completion(isSessionValid());
    }
    tellSession([&](FBSessionDelegate& d) { d.fbDidNotLogin(cancelled); });
    loginDialog_.reset();
}

void Facebook::logout(std::weak_ptr<FBSessionDelegate> delegate) {
    sessionDelegate_ = std::move(delegate);
    // Must come before the token is cleared: openUrl adds it only while the session is valid, and
    // connect builds the address at once.
    requestWithMethodName("auth.expireSession", FBParams(), "GET", {});
    accessToken_.reset();
    expirationDate_.reset();
    // The platform keeps cookies in two stores: the web views' and the URL connections'.
    deleteWebCookiesForHost(hostOf(dialogBaseURL()));
    HTTPCookieStorage::sharedHTTPCookieStorage().deleteCookiesForURL(dialogBaseURL());
    tellSession([](FBSessionDelegate& d) { d.fbDidLogout(); });
}

void Facebook::logoutWithCompletion(std::function<void(bool)> completion) {
    logout(sessionDelegate_);
    // The token is gone by now, hence false; the reply to the expire request is not awaited.
    if (completion) completion(false);
}

// ---- requests ----

std::shared_ptr<FBRequest> Facebook::openUrl(const std::string& url, FBParams params, const std::string& httpMethod,
                                             std::weak_ptr<FBRequestDelegate> delegate,
                                             FBRequestCompletion completion) {
    // Set after the caller's parameters, so these values replace any the caller gave under the
    // same keys.
    params.set("format", std::string("json"));
    params.set("sdk", std::string("ios"));
    params.set("sdk_version", std::string(kSDKVersion));
    if (isSessionValid()) params.set("access_token", *accessToken_);
    // Only the latest request is kept here; a newer one takes its place, so a caller who needs
    // this one should hold the returned pointer.
    request_ = FBRequest::getRequestWithParams(std::move(params), httpMethod, std::move(delegate), url,
                                               std::move(completion));
    request_->connect();
    return request_;
}

std::shared_ptr<FBRequest> Facebook::requestWithMethodName(const std::string& methodName, FBParams params,
                                                           const std::string& httpMethod,
                                                           std::weak_ptr<FBRequestDelegate> delegate,
                                                           FBRequestCompletion completion) {
    return openUrl(restBaseURL() + methodName, std::move(params), httpMethod, std::move(delegate),
                   std::move(completion));
}

std::shared_ptr<FBRequest> Facebook::requestWithParams(FBParams params, std::weak_ptr<FBRequestDelegate> delegate) {
    const std::string* method = params.text("method");
    if (!method) return nullptr;
    // Copied because method points into params, and the erase below would leave it dangling.
    const std::string methodName = *method;
    params.erase("method");
    return requestWithMethodName(methodName, std::move(params), "GET", std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath, FBParams params,
                                                          const std::string& httpMethod,
                                                          std::weak_ptr<FBRequestDelegate> delegate,
                                                          FBRequestCompletion completion) {
    return openUrl(graphBaseURL() + graphPath, std::move(params), httpMethod, std::move(delegate),
                   std::move(completion));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath, FBParams params,
                                                          std::weak_ptr<FBRequestDelegate> delegate) {
    return requestWithGraphPath(graphPath, std::move(params), "GET", std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath,
                                                          std::weak_ptr<FBRequestDelegate> delegate) {
    return requestWithGraphPath(graphPath, FBParams(), "GET", std::move(delegate));
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const std::string& graphPath,
                                                          FBRequestCompletion completion) {
    return requestWithGraphPath(graphPath, FBParams(), "GET", {}, std::move(completion));
}

// ---- other dialogs ----

void Facebook::dialog(const std::string& action, FBParams params, std::weak_ptr<FBDialogDelegate> delegate) {
    params.set("display", std::string("touch"));
    params.set("sdk", std::string(kSDKVersion));
    params.set("redirect_uri", std::string(kRedirectURL));
    const std::string url = dialogBaseURL() + action;
    if (action == "oauth") {
        params.set("type", std::string("user_agent"));
        // Sign-in reports to the session itself, so the delegate passed in is not used on this
        // path. shared_from_this needs the session to be owned by a shared_ptr already.
        loginDialog_ = std::make_shared<FBLoginDialog>(url, std::move(params), shared_from_this());
        loginDialog_->show();
        return;
    }
    params.set("app_id", appId_);
    // The dialog escapes values when it builds its address, so a token still holding escapes would
    // be escaped twice: "a%7Cb" is decoded to "a|b" and goes out as "a%7Cb", not "a%257Cb". A
    // token that cannot be decoded is used as it is.
    if (isSessionValid()) params.set("access_token", URLDecodedString(*accessToken_).value_or(*accessToken_));
    fbDialog_ = std::make_shared<FBDialog>(url, std::move(params), std::move(delegate));
    fbDialog_->show();
}

void Facebook::dialog(const std::string& action, std::weak_ptr<FBDialogDelegate> delegate) {
    dialog(action, FBParams(), std::move(delegate));
}

}  // namespace mv

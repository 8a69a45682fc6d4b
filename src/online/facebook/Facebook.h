// The session of the social network: signs the user in through the login dialog, keeps the
// access token in memory only (every run starts signed out) and starts the REST and Graph
// calls, which carry the token while the session is valid.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/facebook/FBLoginDialog.h"
#include "online/facebook/FBRequest.h"

namespace mv {

// The hosts, each with its environment override (README): the REST interface ("/method/..."),
// the Graph interface and the mobile dialog site.
inline constexpr const char* kFacebookRESTURLVariable = "MYVELTORA_FACEBOOK_REST_URL";
inline constexpr const char* kFacebookGraphURLVariable = "MYVELTORA_FACEBOOK_GRAPH_URL";
inline constexpr const char* kFacebookDialogURLVariable = "MYVELTORA_FACEBOOK_DIALOG_URL";
// The application's identifier at the social network, which the share and link screens use.
inline constexpr const char* kFacebookAppId = "118653978187232";

// Every call is optional.
class FBSessionDelegate {
public:
    virtual ~FBSessionDelegate() = default;
    virtual void fbDidLogin() {}
    virtual void fbDidNotLogin(bool /*cancelled*/) {}
    virtual void fbDidLogout() {}
};

using FBAuthorizeCompletion = std::function<void(bool valid)>;

class Facebook : public FBLoginDialogDelegate,
                 public FBRequestDelegate,
                 public std::enable_shared_from_this<Facebook> {
public:
    // One session per application identifier, made on first use.
    static std::shared_ptr<Facebook> sharedFacebookForAppId(const std::string& appId);
    static std::shared_ptr<Facebook> initWithAppId(const std::string& appId);

    // "https://host/method/", "https://host/" and "https://host/dialog/" (or the overrides).
    static std::string restBaseURL();
    static std::string graphBaseURL();
    static std::string dialogBaseURL();

    // A token and an expiration date that lies after now.
    bool isSessionValid() const;
    // On a valid session the completion hears YES at once and nothing else happens; otherwise
    // the login dialog is shown and the completion later hears the session's validity.
    void authorize(const std::vector<std::string>& permissions, FBAuthorizeCompletion completion);
    void authorize(const std::vector<std::string>& permissions, std::weak_ptr<FBSessionDelegate> delegate);
    // Expires the session at the social network, forgets the token and the login cookies.
    void logout(std::weak_ptr<FBSessionDelegate> delegate);
    void logoutWithCompletion(std::function<void(bool)> completion);

    // REST calls: the method name after restBaseURL().
    std::shared_ptr<FBRequest> requestWithMethodName(const std::string& methodName, FBParams params,
                                                     const std::string& httpMethod,
                                                     std::weak_ptr<FBRequestDelegate> delegate,
                                                     FBRequestCompletion completion = nullptr);
    // The method is the parameter "method", which is taken out; none without it.
    std::shared_ptr<FBRequest> requestWithParams(FBParams params, std::weak_ptr<FBRequestDelegate> delegate);
    // Graph calls: the path after graphBaseURL().
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath, FBParams params,
                                                    const std::string& httpMethod,
                                                    std::weak_ptr<FBRequestDelegate> delegate,
                                                    FBRequestCompletion completion = nullptr);
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath, FBParams params,
                                                    std::weak_ptr<FBRequestDelegate> delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath,
                                                    std::weak_ptr<FBRequestDelegate> delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath, FBRequestCompletion completion);

    // Another page of the dialog site: "oauth" signs in, anything else goes to the delegate.
    void dialog(const std::string& action, FBParams params, std::weak_ptr<FBDialogDelegate> delegate);
    void dialog(const std::string& action, std::weak_ptr<FBDialogDelegate> delegate);

    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(std::optional<std::string> token) { accessToken_ = std::move(token); }
    const std::optional<Date>& expirationDate() const { return expirationDate_; }
    void setExpirationDate(std::optional<Date> date) { expirationDate_ = date; }
    const std::weak_ptr<FBSessionDelegate>& sessionDelegate() const { return sessionDelegate_; }
    void setSessionDelegate(std::weak_ptr<FBSessionDelegate> delegate) { sessionDelegate_ = std::move(delegate); }
    const std::string& appId() const { return appId_; }
    const std::vector<std::string>& permissions() const { return permissions_; }
    // The login dialog while a sign-in runs, else null.
    const std::shared_ptr<FBLoginDialog>& loginDialog() const { return loginDialog_; }
    // Whether the last sign-in ended in a failure (its page did not load, or the network refused
    // it) rather than a token or the user's cancel.
    bool lastSignInFailed() const { return lastSignInFailed_; }

    void fbDialogLogin(const std::string& token, const std::optional<Date>& expirationDate) override;
    void fbDialogNotLogin(bool cancelled) override;
    void requestDidFailWithError(FBRequest&, const Error&) override {}

private:
    explicit Facebook(std::string appId) : appId_(std::move(appId)) {}
    void showLoginDialog();
    std::shared_ptr<FBRequest> openUrl(const std::string& url, FBParams params, const std::string& httpMethod,
                                       std::weak_ptr<FBRequestDelegate> delegate, FBRequestCompletion completion);
    template <typename Call>
    void tellSession(Call call) {
        if (auto delegate = sessionDelegate_.lock()) call(*delegate);
    }

    std::optional<std::string> accessToken_;
    std::optional<Date> expirationDate_;
    std::weak_ptr<FBSessionDelegate> sessionDelegate_;
    FBAuthorizeCompletion authorizeCompletionBlock_;
    std::shared_ptr<FBRequest> request_;
    std::shared_ptr<FBLoginDialog> loginDialog_;
    std::shared_ptr<FBDialog> fbDialog_;
    std::string appId_;
    std::vector<std::string> permissions_;
    bool lastSignInFailed_ = false;
};

}  // namespace mv

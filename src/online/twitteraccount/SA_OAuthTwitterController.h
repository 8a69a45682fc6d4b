// The screen on which the user lets the application use a micro-blog account: the service's
// authorise page in a web view, the seven-digit PIN taken from the page text or from the
// pasteboard, then the access token fetched through the engine.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Application.h"
#include "platform/web/WebLoadStatusView.h"
#include "platform/web/WebView.h"

namespace mv {

class SA_OAuthTwitterController;
class SA_OAuthTwitterEngine;
class UIActivityIndicatorView;
class UIImageView;
class UINavigationBar;
class UIToolbar;
struct Notification;

// Every call is optional.
class SA_OAuthTwitterControllerDelegate {
public:
    virtual ~SA_OAuthTwitterControllerDelegate() = default;
    virtual void OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController&,
                                                                 const std::optional<std::string>& /*username*/) {}
    virtual void OAuthTwitterControllerFailed(SA_OAuthTwitterController&) {}
    virtual void OAuthTwitterControllerCanceled(SA_OAuthTwitterController&) {}
};

class SA_OAuthTwitterController : public UIViewController, public UIWebViewDelegate {
public:
    // A new screen, or none when the engine is authorised already. Fetches a request token
    // first (blocking up to 10 s) when the engine has no consumer yet, and starts loading the
    // authorise page.
    static std::shared_ptr<SA_OAuthTwitterController> controllerToEnterCredentialsWithTwitterEngine(
        const std::shared_ptr<SA_OAuthTwitterEngine>& engine,
        std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate,
        UIInterfaceOrientation orientation = UIInterfaceOrientation::Portrait);
    static bool credentialEntryRequiredWithTwitterEngine(SA_OAuthTwitterEngine& engine);
    ~SA_OAuthTwitterController() override;

    const std::shared_ptr<SA_OAuthTwitterEngine>& engine() const { return engine_; }
    const std::weak_ptr<SA_OAuthTwitterControllerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    UIInterfaceOrientation orientation() const { return orientation_; }
    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navBar_; }
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    const std::shared_ptr<UIView>& blockerView() const { return blockerView_; }
    // The words shown when the service's page cannot be had; null while there is no such trouble.
    const std::shared_ptr<WebLoadStatusView>& statusView() const { return statusView_; }
    // Made when the prompt is first shown.
    const std::shared_ptr<UIToolbar>& pinCopyPromptBar() const { return pinCopyPromptBar_; }

    void loadView() override;

    // Actions.
    void cancel();
    void denied();
    void gotPin(const std::string& pin);
    void showPinCopyPrompt();
    std::optional<std::string> locateAuthPinInWebView(UIWebView& webView);
    void pasteboardChanged(const Notification& notification);

    // The web view's delegate.
    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request, UIWebViewNavigationType type) override;
    void webViewDidStartLoad(UIWebView&) override;
    void webViewDidFinishLoad(UIWebView&) override;
    void webViewDidFailLoadWithError(UIWebView&, const Error& error) override;

private:
    SA_OAuthTwitterController(std::shared_ptr<SA_OAuthTwitterEngine> engine, UIInterfaceOrientation orientation);
    void start();
    // After a finished load: the first page is scrolled, later ones are searched for the PIN.
    void pageDidFinish();
    bool isLandscape() const;
    // Says in place of the page why there is none; the Cancel button stays.
    void showTrouble(const std::string& text);
    // Ends the screen once: the first of PIN, denial and cancel decides.
    bool finish();
    void dismissAfter(double delay);

    std::shared_ptr<SA_OAuthTwitterEngine> engine_;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UINavigationBar> navBar_;
    std::shared_ptr<UIImageView> backgroundView_;
    std::weak_ptr<SA_OAuthTwitterControllerDelegate> delegate_;
    std::shared_ptr<UIView> blockerView_;
    std::shared_ptr<WebLoadStatusView> statusView_;
    UIInterfaceOrientation orientation_;
    bool pageRequested_ = false;
    bool loading_ = false;
    bool firstLoad_ = true;
    bool finished_ = false;
    std::shared_ptr<UIToolbar> pinCopyPromptBar_;
};

}  // namespace mv

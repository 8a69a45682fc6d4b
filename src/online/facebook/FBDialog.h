// A page of the social network's mobile dialog site in a floating frame over the window: a
// rounded gray frame, a blue title bar with icon, title and close button, and a web view. The
// redirect to the "fbconnect" scheme ends it: "//cancel" with an error code fails, "//cancel"
// alone cancels, anything else succeeds. A link the user taps away from the page cancels too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/facebook/FBParams.h"
#include "platform/foundation/Error.h"
#include "platform/ui/view/View.h"
#include "platform/web/WebLoadStatusView.h"
#include "platform/web/WebView.h"

namespace mv {

class FBDialog;
class UIActivityIndicatorView;
class UIButton;
class UIImageView;
class UILabel;

// Every call is optional.
class FBDialogDelegate {
public:
    virtual ~FBDialogDelegate() = default;
    virtual void dialogDidComplete(FBDialog&) {}
    virtual void dialogCompleteWithUrl(const std::string& /*url*/) {}
    virtual void dialogDidNotCompleteWithUrl(const std::optional<std::string>& /*url*/) {}
    virtual void dialogDidNotComplete(FBDialog&) {}
    virtual void dialogDidFailWithError(FBDialog&, const Error&) {}
};

class FBDialog : public UIView, public UIWebViewDelegate {
public:
    static constexpr const char* kRedirectScheme = "fbconnect";
    static constexpr double kTransitionDuration = 0.3;
    // Seconds the page may take to load before the dialog ends with the error that it did not
    // answer (kURLErrorDomain, -1001).
    static constexpr double kLoadPatience = 10;

    // The empty dialog: icon, title "Connect to Facebook", close button, web view and spinner.
    FBDialog();
    FBDialog(std::string url, FBParams params, std::weak_ptr<FBDialogDelegate> delegate);
    ~FBDialog() override;

    const std::weak_ptr<FBDialogDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<FBDialogDelegate> delegate) { delegate_ = std::move(delegate); }
    const FBParams& params() const { return params_; }
    FBParams& params() { return params_; }
    std::string title() const;
    void setTitle(std::string title);

    // Loads the page and brings the dialog onto the key window (or the first window), growing
    // from nothing, over a view that keeps touches from the window behind it.
    void show();
    void load();
    void loadURL(const std::string& url, const FBParams& params);
    void dismissWithSuccess(bool success, bool animated);
    virtual void dismissWithError(const Error& error, bool animated);
    // The close button.
    void cancel();

    // The address with the parameters after "?" (values percent-escaped); without parameters
    // the address unchanged.
    static std::string generateURL(const std::string& baseURL, const FBParams& params);
    // The text after the needle up to the next "&" or the end, percent-escapes removed; none when
    // the needle is absent or the value is no valid escaped UTF-8.
    static std::optional<std::string> getStringFromUrl(std::string_view url, std::string_view needle);

    // What tests and the account screens look at.
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }
    // The words standing in the page's place until it has loaded.
    const std::shared_ptr<WebLoadStatusView>& statusView() const { return status_; }
    bool isShown() const { return shown_; }
    bool isDismissed() const { return dismissed_; }

    // Escape closes the dialog as its close button does.
    bool keyPressed(const UIKeyPress& key) override;
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;

    // The web view's delegate.
    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest&, UIWebViewNavigationType) override;
    void webViewDidFinishLoad(UIWebView&) override;
    void webViewDidFailLoadWithError(UIWebView&, const Error&) override;

protected:
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}
    virtual void dialogDidSucceed(const std::string& url);
    virtual void dialogDidCancel(const std::optional<std::string>& url);
    virtual void loadFailed(const Error& error);

private:
    void sizeToFitOrientation(bool transform);
    CGAffineTransform transformForOrientation() const;
    void updateWebOrientation();
    void handleRedirect(const std::string& url);
    void pageLoaded();
    void dismiss(bool animated);
    void postDismissCleanup();
    template <typename Call>
    void tell(Call call) {
        if (auto delegate = delegate_.lock()) call(*delegate);
    }

    std::weak_ptr<FBDialogDelegate> delegate_;
    FBParams params_;
    std::string serverURL_;
    std::optional<std::string> loadingURL_;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<WebLoadStatusView> status_;
    bool pageShown_ = false;  // loaded once: the page has a document to answer scripts
    std::shared_ptr<UIImageView> iconView_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIButton> closeButton_;
    std::shared_ptr<UIView> modalBackgroundView_;
    int orientation_ = 0;
    bool shown_ = false;
    bool ending_ = false;  // a redirect or a tapped link is ending the dialog
    bool dismissed_ = false;
};

}  // namespace mv

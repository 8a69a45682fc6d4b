#pragma once
// The maker's page about its featured colour of the year, in a web view the user can read and
// zoom but not navigate away from: only the page's own loads (the first request, redirects,
// frames, scripted loads) go through. Until the page is there, words stand in its place: that
// it loads, or why it cannot be had (no network at once, else the failed load) with a way to try
// again.
#include "platform/ui/controllers/ViewController.h"
#include "platform/web/WebLoadStatusView.h"
#include "platform/web/WebView.h"

#include <memory>
#include <string>

namespace mv {

// The page's address: MYVELTORA_FEATURED_URL (the site's base address) or the maker's site,
// path "/annuhue".
std::string featuredColorPageURL();

class MVColorYearViewController : public UIViewController, public UIWebViewDelegate {
public:
    MVColorYearViewController();
    ~MVColorYearViewController() override;

    // Seconds a load may take before the screen says the site did not answer.
    static constexpr double kLoadPatience = 10;

    void viewDidLoad() override;

    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<UIWebView> webView) { webView_ = std::move(webView); }
    const std::shared_ptr<WebLoadStatusView>& statusView() const { return status_; }

    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const WebRequest& request,
                                           UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const Error& error) override;

private:
    void load();
    void showFailure(const std::string& reason);

    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<WebLoadStatusView> status_;
};

}  // namespace mv

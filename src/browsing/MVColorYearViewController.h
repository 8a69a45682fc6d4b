#pragma once
// The maker's page about its featured colour of the year, in a web view the user can read and
// zoom but not navigate away from: only the page's own loads (the first request, redirects,
// frames, scripted loads) go through.
#include "platform/ui/controllers/ViewController.h"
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

    void viewDidLoad() override;

    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<UIWebView> webView) { webView_ = std::move(webView); }

    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const WebRequest& request,
                                           UIWebViewNavigationType type) override;

private:
    std::shared_ptr<UIWebView> webView_;
};

}  // namespace mv

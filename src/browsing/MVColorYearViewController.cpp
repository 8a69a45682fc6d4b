#include "browsing/MVColorYearViewController.h"

#include "platform/network/URLRequest.h"

namespace mv {

std::string featuredColorPageURL() {
    std::string base = serviceBaseURL("MYVELTORA_FEATURED_URL", "http://www.veltora.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/annuhue";
}

MVColorYearViewController::MVColorYearViewController() { setTitle("Annuhue"); }

void MVColorYearViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    webView_ = std::make_shared<UIWebView>(view()->bounds());
    webView_->setDelegate(std::static_pointer_cast<MVColorYearViewController>(sharedFromThis()));
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(webView_);
    webView_->loadRequest({featuredColorPageURL()});
}

bool MVColorYearViewController::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest&,
                                                                  UIWebViewNavigationType type) {
    return type == UIWebViewNavigationType::Other;
}

}  // namespace mv

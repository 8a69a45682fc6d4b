#include "onlinescreens/WEAppInfoLegalViewController.h"

#include "platform/foundation/Paths.h"
#include "platform/web/WebView.h"

namespace mv {

void WEAppInfoLegalViewController::loadView() {
    auto web = std::make_shared<UIWebView>(CGRectZero);
    web->setScalesPageToFit(true);
    setView(web);
}

void WEAppInfoLegalViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle("Legal");
    // A bundle without the document shows the empty page rather than an address of nothing.
    const auto path = pathForResource("Legal", "pdf");
    webView()->loadRequest(WebRequest{path.empty() ? std::string() : "file://" + path.string()});
}

UIWebView* WEAppInfoLegalViewController::webView() { return static_cast<UIWebView*>(view().get()); }

}  // namespace mv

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
    // A bundle without the document shows the empty page rather than an address of nothing. The
    // document opens fitted to the width, without the viewer's column of page pictures, which
    // would leave the page too small to read in a phone's width.
    const auto path = pathForResource("Legal", "pdf");
    webView()->loadRequest(WebRequest{path.empty() ? std::string() : "file://" + path.string() + kLegalViewerOptions});
}

UIWebView* WEAppInfoLegalViewController::webView() { return static_cast<UIWebView*>(view().get()); }

}  // namespace mv

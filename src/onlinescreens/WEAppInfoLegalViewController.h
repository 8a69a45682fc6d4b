#pragma once
// The "Legal" screen of the settings: the bundle's legal document ("Legal.pdf") in a web view
// that scales the page to fit, its pages as wide as the screen.
#include "platform/ui/controllers/ViewController.h"

#include <memory>

namespace mv {

class UIWebView;

class WEAppInfoLegalViewController : public UIViewController {
public:
    WEAppInfoLegalViewController() = default;

    // The view is the web view.
    void loadView() override;
    void viewDidLoad() override;
    UIWebView* webView();
};

}  // namespace mv

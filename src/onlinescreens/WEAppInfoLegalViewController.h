#pragma once
// The "Legal" screen of the settings: the bundle's legal document ("Legal.pdf") in a web view
// that scales the page to fit.
#include "platform/ui/controllers/ViewController.h"

#include <memory>

namespace mv {

class UIWebView;

// How the web view's document viewer shows the document: fitted to the width, without its
// column of page pictures (the document's open parameters, after its address).
inline constexpr const char* kLegalViewerOptions = "#view=FitH&navpanes=0";

class WEAppInfoLegalViewController : public UIViewController {
public:
    WEAppInfoLegalViewController() = default;

    // The view is the web view.
    void loadView() override;
    void viewDidLoad() override;
    UIWebView* webView();
};

}  // namespace mv

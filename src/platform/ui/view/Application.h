#pragma once
// The application object: it sends actions (to their target, or along the responder chain from
// the first responder) and holds the status bar's state (style, hidden, network activity
// indicator).
#include "platform/ui/view/TargetAction.h"

#include <string_view>

namespace mv {

class UIWindow;

enum class UIStatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

class UIApplication {
public:
    static UIApplication& sharedApplication();

    // Answers whether a receiver performed the action. An action without target or call goes
    // to the first responder that performs it, starting at the first responder, else at the
    // sender.
    bool sendAction(const UITargetAction& action, UIResponder* sender, UIEvent* event);
    bool sendAction(std::string_view action, UIResponder* sender, UIEvent* event);

    // Main thread only.
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityIndicatorVisible_ = visible; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool /*animated*/ = false) { statusBarStyle_ = style; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool /*animated*/ = false) { statusBarHidden_ = hidden; }

private:
    UIApplication() = default;
    bool networkActivityIndicatorVisible_ = false;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
    bool statusBarHidden_ = false;
};

}  // namespace mv

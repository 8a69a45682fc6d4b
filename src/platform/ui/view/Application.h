#pragma once
// The application object: it sends actions (to their target, or along the responder chain from
// the first responder), holds the status bar's state (style, hidden, network activity
// indicator) and, once UIApplicationMain runs it, tells its delegate of the life cycle.
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/view/TargetAction.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mv {

class ScreenSaverInhibitor;
class UIWindow;

enum class UIStatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };
enum class UIInterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
inline bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientation::Portrait || o == UIInterfaceOrientation::PortraitUpsideDown;
}

enum UIRemoteNotificationType : unsigned {
    UIRemoteNotificationTypeBadge = 1 << 0,
    UIRemoteNotificationTypeSound = 1 << 1,
    UIRemoteNotificationTypeAlert = 1 << 2,
};

// The launch option holding the push payload the application was started for.
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

class UIApplication;

// The application's delegate; every call but the launch is optional.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value::Dictionary& /*options*/) = 0;
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    // The user asks the program to end (closing its window, the window manager's close, Ctrl+Q):
    // false keeps it open, the delegate asking first, say; it may end it later with
    // UIApplication::quitWithoutAsking. An end signal or a window gone asks nothing.
    virtual bool applicationShouldTerminate(UIApplication&) { return true; }
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    virtual void applicationDidReceiveRemoteNotification(UIApplication&, const Value::Dictionary& /*payload*/) {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const Data& /*token*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&, const Error& /*error*/) {}
};

// Where registrations for remote notifications go: the push service's client, which answers
// through the delegate's calls above in a later turn of the main loop. Without one, a
// registration is only recorded.
class RemoteNotificationService {
public:
    virtual ~RemoteNotificationService() = default;
    virtual void registerForRemoteNotificationTypes(UIApplication& application, unsigned types) = 0;
};

class UIApplication {
public:
    static UIApplication& sharedApplication();

    // Answers whether a receiver performed the action. An action without target or call goes
    // to the first responder that performs it, starting at the first responder, else at the
    // sender.
    bool sendAction(const UITargetAction& action, UIResponder* sender, UIEvent* event);
    bool sendAction(std::string_view action, UIResponder* sender, UIEvent* event);

    // Main thread only.
    // Counted: from the first begin until the matching end, new touches are not delivered (a
    // touch already down runs to its end). An end without a begin is ignored.
    void beginIgnoringInteractionEvents() { ++ignoringInteractionEvents_; }
    void endIgnoringInteractionEvents() {
        if (ignoringInteractionEvents_ > 0) --ignoringInteractionEvents_;
    }
    bool isIgnoringInteractionEvents() const { return ignoringInteractionEvents_ > 0; }

    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityIndicatorVisible_ = visible; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool /*animated*/ = false) { statusBarStyle_ = style; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool /*animated*/ = false) { statusBarHidden_ = hidden; }
    // The desktop's window stands upright; tests turn it.
    UIInterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(UIInterfaceOrientation o) { statusBarOrientation_ = o; }

    // Hands the URL to the desktop (the default browser or mail program, or the handler a
    // program registered with QDesktopServices for its scheme); answers whether it was taken. A
    // URL that does not parse is refused.
    bool openURL(const std::string& url);
    // While on, the desktop's screen saver is held off.
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);

    // Remote notifications: the types asked for last. Every registration goes to the service,
    // which hands out the device token again each time.
    void registerForRemoteNotificationTypes(unsigned types);
    unsigned enabledRemoteNotificationTypes() const { return remoteNotificationTypes_; }
    const std::shared_ptr<RemoteNotificationService>& remoteNotificationService() const { return remoteNotifications_; }
    void setRemoteNotificationService(std::shared_ptr<RemoteNotificationService> service) {
        remoteNotifications_ = std::move(service);
    }

    const std::shared_ptr<UIApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // The life cycle: each step tells the delegate and then posts its notification; becoming
    // active and resigning happen only from the other state.
    bool isActive() const { return active_; }
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void receiveMemoryWarning();

    // Whether a quit the user asked for may end the program now (the delegate's answer); always
    // once the program ends without asking.
    bool userMayQuit();
    // Ends the application's loop as closing the window does, without asking the delegate.
    void quitWithoutAsking();

private:
    UIApplication() = default;
    void post(const char* name);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::shared_ptr<ScreenSaverInhibitor> screenSaver_;
    std::shared_ptr<RemoteNotificationService> remoteNotifications_;
    unsigned remoteNotificationTypes_ = 0;
    unsigned ignoringInteractionEvents_ = 0;
    bool active_ = false;
    bool quittingWithoutAsking_ = false;
    bool networkActivityIndicatorVisible_ = false;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
    bool statusBarHidden_ = false;
    UIInterfaceOrientation statusBarOrientation_ = UIInterfaceOrientation::Portrait;
};

// Makes the desktop application, then the delegate and its launch inside the main loop, and runs
// that loop until the last window is closed, Ctrl+Q, or the process is asked to end (SIGTERM,
// SIGINT, SIGHUP; caught from the program's catchEndSignals on, else from here). The application is
// active while its window is shown and not minimised, whatever has the keyboard focus; minimising
// sends it to the background (resigning active first) and showing the window again brings it back.
// The launch options reach the delegate's launch call.
int UIApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                      const Value::Dictionary& launchOptions = {});

}  // namespace mv

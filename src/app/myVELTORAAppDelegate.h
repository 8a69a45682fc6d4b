#pragma once
// The application delegate: the root object of the running program. It starts the process-wide
// services in a fixed order, moves data earlier versions kept in Documents, builds the root
// controller tree, owns the device-to-device server, shows the disclaimer once and follows the
// application's life cycle.
#include "devicelink/MVServer.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"
#include "shell/MVInsertController.h"
#include "shell/UIRevealController.h"

#include <memory>
#include <string>

namespace mv {

// What the life cycle asks of a running display calibration.
class DisplayProfilingSession {
public:
    virtual ~DisplayProfilingSession() = default;
    virtual bool isProfilingDisplay() const = 0;
    virtual void cancel() = 0;
};

inline constexpr const char* kDidShowVeltoraDisclaimerKey = "MVDidShowVeltoraDisclaimer";
// The beta-testing client's team token.
inline constexpr const char* kBetaTestingTeamToken = "5d0c1f7a93be4e26a8f0b3c47d19e62a_NzQ1MzYxMjgtOWI0ZS00ZjJhLWJjMWUtOGQzZjA5";
// Remote notifications of the types badge, sound and alert.
inline constexpr unsigned kRemoteNotificationTypes = 7;

class myVELTORAAppDelegate : public UIApplicationDelegate, public MVServerDelegate,
                             public std::enable_shared_from_this<myVELTORAAppDelegate> {
public:
    myVELTORAAppDelegate();
    ~myVELTORAAppDelegate() override;

    bool applicationDidFinishLaunchingWithOptions(UIApplication& application, const Value::Dictionary& options) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillResignActive(UIApplication& application) override;
    void applicationDidEnterBackground(UIApplication& application) override;
    void applicationWillEnterForeground(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;
    void applicationDidReceiveMemoryWarning(UIApplication& application) override;

    const std::shared_ptr<UIWindow>& window() const { return window_; }
    // The root container; the first call builds the root tree.
    const std::shared_ptr<UIRevealController>& revealController();
    const std::shared_ptr<MVInsertController>& insertController() const { return insertController_; }
    // The main screen: none until it exists, so the top bar shows "Untitled".
    const std::shared_ptr<UIViewController>& viewController() const { return viewController_; }
    // The palette strip's place: an empty black controller whose one toolbar item opens the settings.
    const std::shared_ptr<UIViewController>& userPalettesViewController() const { return userPalettesViewController_; }
    // The settings in a navigation controller, presented modally from the root.
    void presentSettings();
    const std::shared_ptr<MVServer>& server() const { return server_; }

    // Made at the first server session by the device hand-over.
    void setDisplayProfilingController(std::shared_ptr<DisplayProfilingSession> controller) {
        displayProfilingController_ = std::move(controller);
    }
    bool isProfilingDisplay() const;

    void _showNoNetworkAlert();
    void _showNoWirelessNetworkAlert();

    void serverWillBeginSession(MVServer& server, const std::shared_ptr<MVServerSession>& session) override;
    void serverDidEndSession(MVServer& server, const std::shared_ptr<MVServerSession>& session) override;

protected:
    // The launch, one step each, in the order they run.
    virtual void startBetaTesting();
    virtual void _copyDataToAppSupportIfNeeded();
    virtual void startNetworkWatcher();
    virtual void registerForRemoteNotifications(UIApplication& application);
    virtual void showRootTree();
    virtual void createServer();
    virtual void showDisclaimerIfNeeded();
    virtual void logLaunchOptions(const Value::Dictionary& options);

    // Every palette marked for saving is written and the user defaults synchronised.
    void saveUserData();

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIRevealController> revealController_;
    std::shared_ptr<MVInsertController> insertController_;
    std::shared_ptr<UIViewController> viewController_;
    std::shared_ptr<UIViewController> userPalettesViewController_;
    std::shared_ptr<MVServer> server_;
    std::shared_ptr<DisplayProfilingSession> displayProfilingController_;
};

}  // namespace mv

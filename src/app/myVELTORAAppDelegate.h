#pragma once
// The application delegate: the root object of the running program. It starts the process-wide
// services in a fixed order, moves data earlier versions kept in Documents, builds the root
// controller tree, owns the device-to-device server, shows the disclaimer once and follows the
// application's life cycle.
#include "app/MainScreenCalls.h"
#include "app/PeerOfferAllowance.h"
#include "app/PeerQuestionLine.h"
#include "browsing/FandeckPickerController.h"
#include "colormodel/CLLibrary.h"
#include "devicelink/MVServer.h"
#include "mainscreen/UserPaletteController.h"
#include "online/push/APNSMessage.h"
#include "peerscreens/MyVeltoraDisplayProfilingController.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Window.h"
#include "shell/MVInsertController.h"
#include "shell/UIHUDAlertView.h"
#include "shell/MVNetworkAlerts.h"
#include "shell/SPRevealViewController.h"
#include "shell/UIRevealController.h"
#include "workspace/MVUserPalettesViewController.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// Peer requests.
inline constexpr const char* kSourceDeviceNameHeader = "x-myveltora-src-device-name";
inline constexpr const char* kUntitledPaletteName = "Untitled Palette";
inline constexpr const char* kUntitledCMYKName = "Untitled Rovudi";
inline constexpr double kPeerOfferTimeout = 30.0;
// The alert that says a palette taken from a peer came without its photo, and why.
inline constexpr const char* kPhotoLeftOutTitle = "Palette Taken Without Its Photo";
// How much of the main pane the side-reveal root leaves showing when its side pane is open.
inline constexpr float kSideRevealOffset = 46;
// The index of the measuring tab on the main screen.
inline constexpr size_t kTintoraTabIndex = 2;

// Pushed images: http://HOST/myVELTORA.images/UUID.png, the host overridable for a stand-in.
inline constexpr const char* kPushImageHostVariable = "MYVELTORA_PUSH_IMAGE_HOST";
inline constexpr const char* kDefaultPushImageHost = "push-images.veltora.com";
std::string pushImageHost();
// A pushed image that has not arrived in this time counts as failed.
inline constexpr double kPushImageTimeout = 60.0;
inline constexpr const char* kPushedPaletteName = "Image From VELTORA";

class myVELTORAAppDelegate : public UIApplicationDelegate, public MVServerDelegate, public MVNetworkAlerts,
                             public MyVeltoraDisplayProfilingControllerDelegate, public UIAlertViewDelegate,
                             public UIHUDAlertViewDelegate, public UserPaletteControllerDelegate,
                             public FandeckPickerControllerDelegate,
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
    // Tries once more to save what is not saved, and asks before a quit would lose it.
    bool applicationShouldTerminate(UIApplication& application) override;
    void applicationDidReceiveMemoryWarning(UIApplication& application) override;

    const std::shared_ptr<UIWindow>& window() const { return window_; }
    // The root container; the first call builds the root tree.
    const std::shared_ptr<UIRevealController>& revealController();
    const std::shared_ptr<MVInsertController>& insertController() const { return insertController_; }
    // The main screen, the insert container's content.
    const std::shared_ptr<UserPaletteController>& viewController() const { return viewController_; }
    // The palette strip in the insert area.
    const std::shared_ptr<MVUserPalettesViewController>& userPalettesViewController() const {
        return userPalettesViewController_;
    }
    const std::shared_ptr<MVServer>& server() const { return server_; }
    // A root of another shape, built on the first call and kept, which the launch never installs:
    // the guide picker in a side pane to the left of `revealController`.
    const std::shared_ptr<SPRevealViewController>& sideRevealController();
    // The side pane's picker: a picked guide goes to the main screen and the main pane comes back.
    void fandeckPickerControllerDidPickLibrary(FandeckPickerController& picker, std::shared_ptr<CLLibrary> library) override;
    void fandeckPickerControllerDidCancel(FandeckPickerController& picker) override;

    // The main screen and palette strip as the delegate reaches them: those of the root tree
    // unless calls were put in their place before it was built.
    const std::shared_ptr<MainScreenCalls>& mainScreen() const { return mainScreen_; }
    void setMainScreen(std::shared_ptr<MainScreenCalls> calls) { mainScreen_ = std::move(calls); }

    // Made at the first server session; a test may put its own in place first.
    void setDisplayProfilingController(std::shared_ptr<DisplayProfilingSession> controller) {
        displayProfilingController_ = std::move(controller);
    }
    bool isProfilingDisplay() const;

    // ---- The measuring device
    std::shared_ptr<MVTintoraDevice> tintoraDevice() const;
    void _deviceConnected(const Notification* notification);
    void _deviceDisconnected(const Notification* notification);
    void _fandeckChanged(const Notification* notification);
    void _showTintoraTab();

    // ---- Peer requests (the controller of "device2device" and "rovudicmyk")
    std::shared_ptr<NSHTTPMessage> uploadpaletteWithRequest(const std::shared_ptr<NSHTTPMessage>& request,
                                                            const std::vector<std::string>& args,
                                                            const std::shared_ptr<MVServerSession>& session);
    std::shared_ptr<NSHTTPMessage> uploaddataWithRequest(const std::shared_ptr<NSHTTPMessage>& request,
                                                         const std::vector<std::string>& args,
                                                         const std::shared_ptr<MVServerSession>& session);
    // Each question goes with the session it was put for: its answer would reach nobody. The
    // answer comes later, to `answered`.
    void showAlertForReceivingPaletteNamed(const std::string& name, const std::string& device,
                                           const std::shared_ptr<MVServerSession>& session,
                                           std::function<void(bool yes, QuestionEnd end)> answered);
    void showAlertForReceivingCMYKNamed(const std::string& name, const std::string& device,
                                        const std::shared_ptr<MVServerSession>& session,
                                        std::function<void(bool accepted, bool becomeCurrent, QuestionEnd end)> answered);

    void displayProfilingControllerDidBegin(MyVeltoraDisplayProfilingController& controller) override;
    bool displayProfilingControllerDidReceiveDisplayProfile(MyVeltoraDisplayProfilingController& controller,
                                                            const std::shared_ptr<CLProfile>& profile) override;
    void displayProfilingControllerDidFinish(MyVeltoraDisplayProfilingController& controller) override;
    const char* displayProfilingControllerReasonToDecline(MyVeltoraDisplayProfilingController& controller,
                                                          const MVServerSession& session) override;
    void displayProfilingControllerAskInTurn(MyVeltoraDisplayProfilingController& controller,
                                             const std::shared_ptr<MVServerSession>& session,
                                             std::shared_ptr<MVHeldReply> held, std::function<void()> ask,
                                             std::function<void()> leftUnasked) override;
    void displayProfilingControllerQuestionEnded(MyVeltoraDisplayProfilingController& controller,
                                                 const MVServerSession& session, const UIModalAlertView& prompt,
                                                 bool yes) override;

    // ---- Push notifications
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application, const Data& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication& application, const Error& error) override;
    void applicationDidReceiveRemoteNotification(UIApplication& application, const Value::Dictionary& payload) override;
    // Application Support/Notifications.
    static std::filesystem::path notificationsFolder();
    // Stores the payload as "SECONDS.notif" (later ones of the same second as
    // "SECONDS_NNNNNN.notif"); false when it cannot be (a null value, a failed write).
    bool writeNotificationToDisk(const Value::Dictionary& payload);
    void displayRemoteNotificationMessage(const APNSMessage& message);
    void displayRemoteNotificationTextWithMessage(const APNSMessage& message);
    void displayRemoteNotificationImageWithMessage(const APNSMessage& message);
    void processImageMessage(const APNSMessage& message);
    // {"colors": found colours, "image": the image}; anything less reports the error.
    struct ReceivedImage {
        std::vector<CLColorRef> colors;
        std::shared_ptr<UIImage> image;
    };
    void receivedImageWithInfo(const std::optional<ReceivedImage>& info);
    const std::shared_ptr<UIHUDAlertView>& extractionHUD();
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;
    void HUDAlertViewWillShow(UIHUDAlertView& hud) override;
    void HUDAlertViewLayoutSubviews(UIHUDAlertView& hud) override;

    void _showNoNetworkAlert() override;
    void _showNoWirelessNetworkAlert() override;

    void serverWillBeginSession(MVServer& server, const std::shared_ptr<MVServerSession>& session) override;
    void serverDidEndSession(MVServer& server, const std::shared_ptr<MVServerSession>& session) override;
    // A peer the user said YES to keeps its connections when the server makes room for others.
    bool serverKeepsPlaceOfHost(MVServer& server, const std::string& host) override;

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

    // Every palette marked for saving is written, then their order, and the user defaults
    // synchronised.
    void saveUserData();
    // The last try as the program ends, bounded (EndBound.h): the user's palettes and their order,
    // the settings, the other stores, then the window's size.
    void saveBeforeTheEnd();

private:
    void observeDevicesAndGuides();
    // Another launch on the home brings this window forward; a home whose holder cannot be known
    // is said.
    void answerOtherLaunches();
    // A quit that waits on the last try, shown to wait (savingSign_), then asked or done.
    void saveThenQuit(UIApplication& application);
    std::shared_ptr<NSHTTPMessage> answer(int status, const char* reason) const;
    // Why the peer's offer is declined at once: a calibration's question is up (an address the
    // user said YES to waits its turn behind it instead), or the line of offers waiting their turn
    // holds one of the address, its network's share, or is full of peers standing as well; a
    // place is made for it in a full line only when `makingRoom`.
    const char* reasonToDeclineAtOnce(const PeerOrigin& peer, bool makingRoom = true);
    // Why a new offer of `bytes` is declined at once, by the allowance, its archive (given for a
    // palette: one that fails the structural check is unreadable) or the line; nullptr when it
    // takes a place.
    const char* reasonToDeclineOffer(const PeerOrigin& peer, const Data& bytes, bool isArchive);
    PeerQuestionLine& questionLine();
    void sendOwedPeerReplies(bool writtenOnly = false);
    bool offerAccepted(const std::shared_ptr<PeerQuestionLine::Offer>& offer, bool yes, QuestionEnd end,
                       std::shared_ptr<NSHTTPMessage> declinedReply);
    // After YES: its photo read, the palette put in place and its sender answered.
    void takeOfferedPalette(const std::shared_ptr<PeerQuestionLine::Offer>& offer,
                            const std::string& name, const std::string& sender,
                            const std::shared_ptr<CLUserLibrary>& palette);
    std::shared_ptr<NSHTTPMessage> answerForTakenPalette();

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIRevealController> revealController_;
    std::shared_ptr<SPRevealViewController> sideRevealController_;
    std::shared_ptr<MVInsertController> insertController_;
    std::shared_ptr<UserPaletteController> viewController_;
    std::shared_ptr<MVUserPalettesViewController> userPalettesViewController_;
    std::shared_ptr<MVServer> server_;
    std::shared_ptr<DisplayProfilingSession> displayProfilingController_;
    std::shared_ptr<MyVeltoraDisplayProfilingController> profilingController_;
    std::shared_ptr<MVServerController> peerActions_;
    PeerOfferAllowance peerAllowance_;
    // Made with the first offer; before the allowance goes, as it holds it.
    std::unique_ptr<PeerQuestionLine> questions_;
    // The calibration's request in the line, from its begin until its question ended.
    std::shared_ptr<PeerQuestionLine::Offer> calibrationOffer_;
    std::shared_ptr<MainScreenCalls> mainScreen_;
    std::shared_ptr<MVTintoraDevice> tintoraDevice_;
    std::shared_ptr<UIHUDAlertView> extractionHUD_;
    std::shared_ptr<UIView> savingSign_;  // while a quit waits on the last try
    bool observing_ = false;
};

}  // namespace mv

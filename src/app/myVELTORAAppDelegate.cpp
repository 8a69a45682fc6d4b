#include "app/myVELTORAAppDelegate.h"

#include "app/LastingNotices.h"
#include "app/ModuleFailures.h"
#include "app/OKAlert.h"
#include "app/StorageMove.h"
#include "app/UnsavedChangeNotices.h"
#include "betasdk/TrialFrame.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/profile/CLProfile.h"
#include "online/request/NetworkActivity.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/NSNetwork.h"
#include "workspace/TextTagListController.h"

#include <cstring>

namespace mv {

myVELTORAAppDelegate::myVELTORAAppDelegate() = default;
myVELTORAAppDelegate::~myVELTORAAppDelegate() = default;

bool myVELTORAAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                                    const Value::Dictionary& options) {
    startBetaTesting();
    watchModuleFailures();
    watchUnsavedChanges();
    _copyDataToAppSupportIfNeeded();
    startNetworkWatcher();
    registerForRemoteNotifications(application);
    showRootTree();
    createServer();
    showDisclaimerIfNeeded();
    logLaunchOptions(options);
    if (auto payload = options.find(UIApplicationLaunchOptionsRemoteNotificationKey); payload != options.end())
        if (const auto* notification = payload->second.getDictionary())
            applicationDidReceiveRemoteNotification(application, *notification);
    if (!observing_) observeDevicesAndGuides();
    observing_ = true;
    return true;
}

void myVELTORAAppDelegate::startBetaTesting() { betasdk::TrialFrame::takeOff(kBetaTestingTeamToken); }

void myVELTORAAppDelegate::_copyDataToAppSupportIfNeeded() { copyDataToAppSupportIfNeeded(); }

void myVELTORAAppDelegate::startNetworkWatcher() {
    NSNetwork::defaultNetwork();
    // The online services' requests count on the default watcher, which shows the indicator.
    setNetworkActivityIndicatorHandler([](bool visible) {
        if (auto network = NSNetwork::defaultNetwork()) network->setNetworkActivityIndicatorVisible(visible);
    });
}

void myVELTORAAppDelegate::registerForRemoteNotifications(UIApplication& application) {
    application.registerForRemoteNotificationTypes(kRemoteNotificationTypes);
}

void myVELTORAAppDelegate::showRootTree() {
    TextTagListController::installForPaletteColors();
    if (!window_) window_ = std::make_shared<NoticeKeepingWindow>();
    window_->setRootViewController(revealController());
    window_->makeKeyAndVisible();
}

const std::shared_ptr<UIRevealController>& myVELTORAAppDelegate::revealController() {
    if (revealController_) return revealController_;
    insertController_ = std::make_shared<MVInsertController>();
    viewController_ = std::make_shared<UserPaletteController>();
    viewController_->setDelegate(weak_from_this());
    userPalettesViewController_ = std::make_shared<MVUserPalettesViewController>();
    if (!mainScreen_) mainScreen_ = std::make_shared<RootTreeMainScreenCalls>(viewController_, userPalettesViewController_);
    insertController_->setViewController(viewController_);
    insertController_->setInsertViewController(userPalettesViewController_);
    revealController_ = std::make_shared<UIRevealController>(insertController_);
    return revealController_;
}

const std::shared_ptr<SPRevealViewController>& myVELTORAAppDelegate::sideRevealController() {
    if (sideRevealController_) return sideRevealController_;
    sideRevealController_ = std::make_shared<SPRevealViewController>();
    sideRevealController_->setMainViewControllerRevealingOffset(kSideRevealOffset);
    sideRevealController_->setMainViewController(revealController());
    auto picker = std::make_shared<FandeckPickerController>(nullptr);
    picker->setDelegate(weak_from_this());
    sideRevealController_->setLeftViewController(picker);
    return sideRevealController_;
}

void myVELTORAAppDelegate::fandeckPickerControllerDidPickLibrary(FandeckPickerController&,
                                                                 std::shared_ptr<CLLibrary> library) {
    if (mainScreen_) mainScreen_->setFandeck(std::move(library));
    if (sideRevealController_) sideRevealController_->showMainViewControllerAnimated(true);
}

void myVELTORAAppDelegate::fandeckPickerControllerDidCancel(FandeckPickerController&) {}

void myVELTORAAppDelegate::createServer() {
    server_ = std::make_shared<MVServer>(std::vector<std::string>{"rovudicmyk", "device2device", "displaycalibration"});
    MVServer::setMainServer(server_);
    if (auto profile = CLProfile::calibratedDisplayProfile()) {
        server_->setDisplayProfileName(profile->name());
        server_->setDisplayProfileDate(profile->creationDate());
    }
    if (const auto aside = CLProfile::takeSetAsideDisplayProfileNotice())
        showAlert("The Display Profile Could Not Be Read",
                  (aside->moved() ? "Its file is kept where it was, as \"" + aside->path.filename().string() + "\"."
                                  : "Its file could not be set aside (" + std::string(std::strerror(aside->error)) +
                                        "); it stays as it was, at \"" + aside->path.string() +
                                        "\", and is tried again at the next start.") +
                      " Colours are shown without it until a display profile is received or chosen again.");
    server_->setDelegate(weak_from_this());
}

void myVELTORAAppDelegate::showDisclaimerIfNeeded() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kDidShowVeltoraDisclaimerKey)) return;
    defaults.setBool(true, kDidShowVeltoraDisclaimerKey);
    defaults.synchronize();
    std::string text;
    if (auto path = pathForResource("disclaimer", "txt"); !path.empty())
        if (auto bytes = readFile(path)) text.assign(bytes->begin(), bytes->end());
    showAlert("Disclaimer", text);
}

void myVELTORAAppDelegate::logLaunchOptions(const Value::Dictionary& options) {
    logSystemf("launch options: %s", Value(options).debugDescription().c_str());
}

// The life cycle.

void myVELTORAAppDelegate::applicationDidBecomeActive(UIApplication& application) {
    registerForRemoteNotifications(application);
    if (server_) server_->run();
    // A user back at the window may have freed space meanwhile: what waits to be saved is tried now.
    UnsavedChanges::retryNow();
}

bool myVELTORAAppDelegate::isProfilingDisplay() const {
    return displayProfilingController_ && displayProfilingController_->isProfilingDisplay();
}

// On the desktop the application resigns only when its window is minimised or the program ends,
// never for a lost keyboard focus: a peer and a calibrating desktop program are served meanwhile.
void myVELTORAAppDelegate::applicationWillResignActive(UIApplication&) {
    if (isProfilingDisplay()) displayProfilingController_->cancel();
    // Replies already written (a quit declined the offers waiting their turn) go before it stops.
    sendOwedPeerReplies(true);
    if (server_) server_->stop();
}

void myVELTORAAppDelegate::saveUserData(bool retrying) {
    CLUserLibrary::syncLibrariesThatNeedIt();
    UserDefaults::standardUserDefaults().synchronize();
    if (retrying) UnsavedChanges::retryNow();
}

void myVELTORAAppDelegate::applicationDidEnterBackground(UIApplication&) { saveUserData(); }

void myVELTORAAppDelegate::applicationWillEnterForeground(UIApplication&) {}

// However the program ends, what is still not saved is tried once more, and what is lost is logged.
void myVELTORAAppDelegate::applicationWillTerminate(UIApplication&) {
    sendOwedPeerReplies();
    saveUserData(true);
    logChangesLost();
}

bool myVELTORAAppDelegate::applicationShouldTerminate(UIApplication& application) {
    saveUserData(true);
    return askBeforeQuitting([&application] { application.quitWithoutAsking(); });
}

void myVELTORAAppDelegate::applicationDidReceiveMemoryWarning(UIApplication&) { CLLibrary::purgeAll(); }

// Alerts for the palette strip.

void myVELTORAAppDelegate::_showNoNetworkAlert() {
    showAlert("No Network Connection", "A network connection is required. Please try again later.");
}

void myVELTORAAppDelegate::_showNoWirelessNetworkAlert() {
    showAlert("Wi-Fi Connection Required", "A Wireless network connection is required. Please try again later.");
}

}  // namespace mv

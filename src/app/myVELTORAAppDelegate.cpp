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
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/EndBound.h"
#include "platform/foundation/HomeClaim.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/controls/Label.h"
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
    answerOtherLaunches();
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

void myVELTORAAppDelegate::startBetaTesting() {
    betasdk::TrialFrame::takeOff(kBetaTestingTeamToken);
    // Its crash handlers take SIGPIPE for a crash: a reader of standard error gone is none.
    ignoreSignalsOfWrites();
}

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

void myVELTORAAppDelegate::answerOtherLaunches() {
    const HomeClaim claim = homeClaim();
    if (claim.held == HomeClaim::Held::Here || claim.named) {
        std::weak_ptr<UIWindow> window = window_;
        answerShowRequests(dataRootDirectory(), [window] {
            if (const auto shown = window.lock()) shown->bringForward();
        });
    }
    // Held by its name only, the home may still be another machine's as well (a network disk).
    if (claim.held != HomeClaim::Held::Here && claim.error != 0) {
        showAlert("Another Copy May Be Running",
                  "Whether another copy of myVELTORA uses the folder \"" + dataRootDirectory().string() +
                      "\" cannot be known (" + std::strerror(claim.error) +
                      "). Two copies on one folder may write over each other's palettes: keep only one open.");
    }
}

void myVELTORAAppDelegate::showDisclaimerIfNeeded() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kDidShowVeltoraDisclaimerKey)) return;
    defaults.setBool(true, kDidShowVeltoraDisclaimerKey, ChangeBy::Program);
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

void myVELTORAAppDelegate::saveUserData() {
    CLUserLibrary::syncLibrariesThatNeedIt();
    UserDefaults::standardUserDefaults().synchronize();
}

void myVELTORAAppDelegate::applicationDidEnterBackground(UIApplication&) { saveUserData(); }

void myVELTORAAppDelegate::applicationWillEnterForeground(UIApplication&) {}

void myVELTORAAppDelegate::saveBeforeTheEnd() {
    beginTheEnd();
    saveUserData();
    UnsavedChanges::retryOthersNow({"palettes", "settings"});
}

// However the program ends, what is still not saved is tried once more, and what is lost is logged.
void myVELTORAAppDelegate::applicationWillTerminate(UIApplication&) {
    sendOwedPeerReplies();
    saveBeforeTheEnd();
    // Another launch now waits for the home's lock rather than ask a window that is going.
    stopAnsweringShowRequests();
    if (window_) window_->keepDesktopSize();
    endTheEnd(true);
}

bool myVELTORAAppDelegate::applicationShouldTerminate(UIApplication& application) {
    // The quit goes on, or asks, once its last try is over; a question up is its answer.
    if (savingSign_ || isAskingBeforeQuitting()) return false;
    if (UnsavedChanges::usersUnsaved().empty()) return askBeforeQuitting([&application] { application.quitWithoutAsking(); });
    // The writes hold the window: a sign that the quit waits on them is on the screen first.
    savingSign_ = std::make_shared<UILabel>(CGRectMake(70, 210, 180, 44));
    auto* sign = static_cast<UILabel*>(savingSign_.get());
    sign->setText("Saving your changes…");
    sign->setTextAlignment(UITextAlignment::Center);
    sign->setTextColor(UIColor::whiteColor());
    sign->setBackgroundColor(UIColor::colorWithWhite(0.1f, 0.85f));
    sign->layer()->setCornerRadius(8);
    if (window_) window_->addSubview(savingSign_);
    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    const auto save = [weak, &application] {
        if (const auto self = weak.lock(); self && self->savingSign_) self->saveThenQuit(application);
    };
    // The frame that shows the sign reaches the display as the loop turns once more, before the
    // writes hold the main thread.
    if (window_) window_->framePresented = [save] { DispatchQueue::main()->after(0.05, save); };
    // A window that draws no frame (minimised) waits no longer.
    DispatchQueue::main()->after(0.5, save);
    return false;
}

// The user waits as long as the disk takes each write; one it does not answer within the bound
// is given up on (BoundedFlush.h), and what is then not saved the user decides on, rather than
// the program ending by itself.
void myVELTORAAppDelegate::saveThenQuit(UIApplication& application) {
    if (window_) window_->framePresented = nullptr;
    beginQuitting();
    saveUserData();
    UnsavedChanges::retryOthersNow({"palettes", "settings"});
    if (const auto sign = std::exchange(savingSign_, nullptr)) sign->removeFromSuperview();
    if (askBeforeQuitting([&application] { application.quitWithoutAsking(); })) application.quitWithoutAsking();
    else endTheEnd(false);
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

/*
 * Runs the application's delegate through launch, activation, resigning, background and
 * termination, and checks the controllers, server, alerts and stored settings that result.
 * RecordingDelegate notes the launch steps and passes nearly all of them on, so the tests see real
 * effects. The fixture's launch() and quit() can be paired within one test to play a second start
 * on the settings left by the first. Where a test must know what reached the disk, it opens a new
 * UserDefaults on the file instead of asking the shared one. The main server, the windows and
 * their alerts outlive a delegate, so quit() and TearDown() clear them.
 */
#include "app/StorageMove.h"
#include "app/myVELTORAAppDelegate.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/profile/CLProfile.h"
#include "online/request/NSURLConnectionBlocks.h"
#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/Module.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "settings/MVSettingsViewController.h"
#include "LoopbackHttpServer.h"
#include "ReadOnlyFolder.h"
#include "RunLoopSpin.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>


namespace mv {
namespace {

using test::CallRecorder;

// Records the launch steps as they run; the beta-testing client is left alone.
class RecordingDelegate : public myVELTORAAppDelegate {
public:
    CallRecorder steps;

protected:
    // The one step that is not passed on to the base class; the others are noted first and then
    // run, so a step started from within another would be listed after it.
    void startBetaTesting() override { steps.record("beta testing"); }
    void _copyDataToAppSupportIfNeeded() override {
        steps.record("storage move");
        myVELTORAAppDelegate::_copyDataToAppSupportIfNeeded();
    }
    void startNetworkWatcher() override {
        steps.record("network watcher");
        myVELTORAAppDelegate::startNetworkWatcher();
    }
    void registerForRemoteNotifications(UIApplication& application) override {
        steps.record("remote notifications");
        myVELTORAAppDelegate::registerForRemoteNotifications(application);
    }
    void showRootTree() override {
        steps.record("root tree");
        myVELTORAAppDelegate::showRootTree();
    }
    void createServer() override {
        steps.record("server");
        myVELTORAAppDelegate::createServer();
    }
    void showDisclaimerIfNeeded() override {
        steps.record("disclaimer");
        myVELTORAAppDelegate::showDisclaimerIfNeeded();
    }
    void logLaunchOptions(const Value::Dictionary& options) override {
        steps.record("launch options");
        myVELTORAAppDelegate::logLaunchOptions(options);
    }
};

// A display calibration in progress; it notes whether the server still listened when cancelled.
class CalibrationDouble : public DisplayProfilingSession {
public:
    explicit CalibrationDouble(std::shared_ptr<MVServer> server) : server_(std::move(server)) {}
    // Stays true after a cancel, so a repeated cancel would still reach the double and show up in
    // cancels.
    bool isProfilingDisplay() const override { return true; }
    // The socket is looked at during the call itself, because afterwards a test could not tell
    // which of the two ended first.
    void cancel() override { cancelledWhileListening = server_->serverSocket() != nullptr; ++cancels; }
    bool cancelledWhileListening = false;
    int cancels = 0;

private:
    std::shared_ptr<MVServer> server_;
};

class AppDelegate : public test::UITest {
protected:
    void TearDown() override {
        // A test that does not launch, such as the token's, has no delegate, and a launch that
        // failed early may have no server.
        if (delegate && delegate->server()) delegate->server()->stop();
        // The main server is a global; left set, it would carry this test's server into the next
        // test.
        MVServer::setMainServer(nullptr);
        UITest::TearDown();
    }
    void launch() {
        // A new delegate for every call, while the stored settings remain, which is what makes a
        // second call a later launch of the same installation.
        delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(UIApplication::sharedApplication(), {}));
        turn();
    }
    // The program ended: its server stopped and every alert it left dismissed.
    void quit() {
        delegate->server()->stop();
        delegate.reset();
        // The alerts hang on the windows, not on the delegate, so they outlast it and would be
        // counted again after the next launch.
        for (UIWindow* window : UIWindow::windows())
            for (const auto& view : window->subviews())
                if (auto alert = dynamic_cast<UIAlertView*>(view.get())) alert->dismissWithClickedButtonIndex(0, false);
        turn();
    }
    // Looks at the direct subviews of the windows, whatever the alert is about; tests that want a
    // particular alert go by its title.
    static size_t alertsShown() {
        size_t count = 0;
        for (UIWindow* window : UIWindow::windows())
            for (const auto& view : window->subviews())
                if (dynamic_cast<UIAlertView*>(view.get())) ++count;
        return count;
    }
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(AppDelegate, LaunchRunsItsStepsInOrderAndBuildsTheRootTree) {
    launch();
    // The whole list is compared, so a missing, repeated or extra step fails as well as a wrong
    // order.
    EXPECT_EQ(delegate->steps.calls(),
              (std::vector<std::string>{"beta testing", "storage move", "network watcher", "remote notifications", "root tree",
                                        "server", "disclaimer", "launch options"}));
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    // The tree is checked from the outside in: the window holds the reveal controller, that holds
    // the insert controller, and that holds the palette strip and the main screen.
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->revealController());
    EXPECT_EQ(delegate->revealController()->viewController(), delegate->insertController());
    EXPECT_EQ(delegate->insertController()->insertViewController(), delegate->userPalettesViewController());
    // The main screen is the content: the top bar carries its item, with the tabs as its title view.
    EXPECT_EQ(delegate->insertController()->viewController(), delegate->viewController());
    ASSERT_FALSE(delegate->insertController()->navigationBar()->items().empty());
    EXPECT_EQ(delegate->insertController()->navigationBar()->items().back(), delegate->viewController()->navigationItem());
    EXPECT_EQ(delegate->insertController()->navigationBar()->items().back()->titleView(), delegate->viewController()->segmentControl());
    // The bottom bar carries the palette strip's items.
    EXPECT_EQ(delegate->insertController()->toolbar()->items(), delegate->userPalettesViewController()->toolbarItems());
    EXPECT_EQ(delegate->insertController()->toolbar()->items().size(), 3u);

    const auto& server = delegate->server();
    ASSERT_TRUE(server);
    EXPECT_EQ(MVServer::mainServer(), server);
    EXPECT_EQ(server->supportedControllers(),
              (std::vector<std::string>{"session", "rovudicmyk", "device2device", "displaycalibration"}));
    EXPECT_FALSE(server->displayProfileName());
    EXPECT_FALSE(server->serverSocket());  // nothing listens before the first activation
    EXPECT_EQ(server->delegate().get(), delegate.get());
    // Read from the file, so the flag must have been stored by the launch and not just set in
    // memory.
    EXPECT_TRUE(UserDefaults(userDefaultsFile()).boolForKey(kUsesAppSupportFolderForStorageKey));
}

// A request of the online services raises the status bar's activity indicator while it runs,
// through the handler the launch installs.
TEST_F(AppDelegate, LaunchRoutesTheRequestsActivityToTheIndicator) {
    launch();
    auto& app = UIApplication::sharedApplication();
    // The reply is held back so that the request stays open for as long as the test needs to look
    // at the indicator.
    test::LoopbackHttpServer server([](const test::HttpRequest&) {
        test::HttpReply reply;
        reply.hang = true;  // answered below, once the indicator has been seen
        return reply;
    });
    // The completion handler writes to this local by reference, so the test must not end normally
    // before the handler has run.
    bool finished = false;
    NSURLConnection::request(URLRequest(server.url("/x")), nullptr,
                             [&](const std::optional<HTTPURLResponse>&, const std::string&, const std::optional<Error>&) {
        finished = true;
    });
    // Checked before the run loop is spun again: the indicator has to rise with the call, not with
    // the first answer.
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    // answer(0, ...) below addresses the first request received, so that request must have
    // arrived.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; })) << "waited for the request to arrive";
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    test::HttpReply done;
    done.body = "done";
    server.answer(0, done);
    ASSERT_TRUE(spinUntil([&] { return finished; })) << "waited for the request to finish";
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

TEST_F(AppDelegate, TheDisclaimerShowsOnTheFirstLaunchOnly) {
    launch();
    EXPECT_EQ(alertsShown(), 1u);
    // One paragraph that the alert wraps, every line of it above the button.
    for (UIWindow* window : UIWindow::windows())
        for (const auto& view : window->subviews())
            if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view)) {
                turn();
                const std::string text = alert->message();
                EXPECT_GT(text.size(), 100u);
                // The first line break has to be the last character: for "ab\n" the size is 3 and
                // the position 2. A text without a break fails too, since npos is not size - 1.
                EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
                // The message's scroll view is found as a sibling of the button, through their
                // common superview.
                for (const auto& sub : alert->buttonAtIndex(0)->superview()->subviews())
                    if (auto message = std::dynamic_pointer_cast<UIScrollView>(sub)) {
                        // Content as high as its frame means that nothing has to be scrolled to be
                        // read.
                        EXPECT_EQ(message->contentSize().height, message->bounds().size.height);
                        // y grows downwards, so the lower edge of the text may touch the button's
                        // top edge but not pass it.
                        EXPECT_LE(CGRectGetMaxY(message->frame()), alert->buttonAtIndex(0)->frame().origin.y);
                    }
            }
    EXPECT_TRUE(UserDefaults(userDefaultsFile()).boolForKey(kDidShowVeltoraDisclaimerKey));
    quit();
    // Without this, an alert left over from the first run could be mistaken for one shown by the
    // second.
    ASSERT_EQ(alertsShown(), 0u);
    launch();
    EXPECT_EQ(alertsShown(), 0u);
}

// A stored calibrated profile that the reader refuses is set aside at launch, and the user is told
// in words; the next launch neither reads it nor tells again.
TEST_F(AppDelegate, ARefusedCalibratedProfileIsSetAsideAtLaunchWithWords) {
    const auto path = CLProfile::profilesFolder() / "Display.icc";
    {
        // The inner scope closes the stream, so the bytes are in the file before the launch reads
        // it. 400 bytes are more than the 128 of an ICC header, but bytes 36 to 39 read AAAA where
        // the standard has acsp.
        std::ofstream(path, std::ios::binary) << std::string(400, 'A');  // no profile signature
    }
    UserDefaults::standardUserDefaults().setObject(Value(path.string()), kCalibratedDisplayProfilePathKey);
    // Picked by title, because the disclaimer of a first launch is on screen at the same time.
    const auto messages = [] {
        std::vector<std::string> shown;
        for (UIWindow* window : UIWindow::windows())
            for (const auto& view : window->subviews())
                if (auto* alert = dynamic_cast<UIAlertView*>(view.get()))
                    if (alert->title() == "The Display Profile Could Not Be Read") shown.push_back(alert->message());
        return shown;
    };
    launch();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("as \"Display.icc.damaged\""), std::string::npos) << shown[0];
    // The file was moved and not copied: the new name exists and the old one is gone.
    EXPECT_TRUE(std::filesystem::exists(path.string() + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(delegate->server()->displayProfileName());

    quit();
    launch();
    EXPECT_TRUE(messages().empty());
    // With the stored path gone, later launches have nothing to read, which is why the second one
    // stays silent.
    EXPECT_FALSE(UserDefaults(userDefaultsFile()).stringForKey(kCalibratedDisplayProfilePathKey));
}

// One whose folder takes no change (even from root) cannot be set aside: the words say so and
// where the file stays, and it is still there with its bytes.
TEST_F(AppDelegate, ARefusedCalibratedProfileThatCannotBeMovedIsSaidWhereItStays) {
    const auto path = CLProfile::profilesFolder() / "Display.icc";
    {
        std::ofstream(path, std::ios::binary) << std::string(400, 'A');  // no profile signature
    }
    UserDefaults::standardUserDefaults().setObject(Value(path.string()), kCalibratedDisplayProfilePathKey);
    // Comes after the file is written, since the folder takes no change from here on; it is a
    // local, so it lasts until the test ends.
    test::ReadOnlyFolder readOnly(path.parent_path());
    launch();
    std::vector<std::string> shown;
    for (UIWindow* window : UIWindow::windows())
        for (const auto& view : window->subviews())
            if (auto* alert = dynamic_cast<UIAlertView*>(view.get()))
                if (alert->title() == "The Display Profile Could Not Be Read") shown.push_back(alert->message());
    ASSERT_EQ(shown.size(), 1u) << readOnly.how();
    // The sentence is checked in two halves, before and after the brackets, because the reason
    // between them is the system's wording and may differ.
    EXPECT_NE(shown[0].find("Its file could not be set aside ("), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("); it stays as it was, at \"" + path.string() + "\""), std::string::npos) << shown[0];
    EXPECT_EQ(std::filesystem::file_size(path), 400u);
}

TEST_F(AppDelegate, TheTeamTokenHasItsFixedForm) {
    const std::string token = kBetaTestingTeamToken;
    // 73 characters are 32 hexadecimal digits, one underscore and 40 more characters.
    EXPECT_EQ(token.size(), 73u);
    // The first character outside the lower-case hexadecimal digits must be at index 32, which
    // proves that indexes 0 to 31 are all such digits.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), 32u);
    EXPECT_EQ(token[32], '_');
    // The search starts at 33, just past the underscore; npos means that the remaining 40
    // characters all belong to the Base64 alphabet.
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 33), std::string::npos);
}

TEST_F(AppDelegate, ActivationRunsOneListenerAndResigningCancelsACalibrationFirst) {
    launch();
    UIApplication& application = UIApplication::sharedApplication();
    const auto& server = delegate->server();
    delegate->applicationDidBecomeActive(application);
    // Kept to compare with the socket after the second activation: a server that had been
    // restarted would hold another one.
    const auto listener = server->serverSocket();
    ASSERT_TRUE(listener);
    delegate->applicationDidBecomeActive(application);
    EXPECT_EQ(server->serverSocket(), listener);
    EXPECT_EQ(application.enabledRemoteNotificationTypes(), kRemoteNotificationTypes);

    auto calibration = std::make_shared<CalibrationDouble>(server);
    delegate->setDisplayProfilingController(calibration);
    delegate->applicationWillResignActive(application);
    EXPECT_EQ(calibration->cancels, 1);
    // The order is what counts here: the calibration is cancelled while the server can still be
    // reached, and the socket goes afterwards.
    EXPECT_TRUE(calibration->cancelledWhileListening);
    EXPECT_FALSE(server->serverSocket());
}

TEST_F(AppDelegate, BackgroundAndTerminationWriteMarkedPalettes) {
    launch();
    auto palette = CLUserLibrary::userLibraries().front();
    std::vector<std::filesystem::path> written;
    // The hook is static and refers to the local vector, so it has to be taken off again before
    // the test returns.
    CLUserLibrary::setFileWrittenHookForTesting([&](const std::filesystem::path& path) { written.push_back(path); });
    palette->setName("Harbour");
    palette->sync();
    delegate->applicationDidEnterBackground(UIApplication::sharedApplication());
    EXPECT_FALSE(written.empty());
    // Emptied so that the check after termination counts new writes and not those of the
    // background step.
    written.clear();
    palette->setName("Harbour at dusk");
    palette->sync();
    delegate->applicationWillTerminate(UIApplication::sharedApplication());
    EXPECT_FALSE(written.empty());
    CLUserLibrary::setFileWrittenHookForTesting(nullptr);
}

// A part of the program that cannot be opened while the program starts: the settings are on
// disk before the user is told the data is saved, not kept for after the first frame.
TEST_F(AppDelegate, AModuleFailureDuringTheStartWritesTheSettingsAtOnce) {
    // Opens the start phase, in which settings are otherwise kept back until after the first
    // frame; launchEnded below closes it again for the tests that follow.
    FirstFrame::beginStart();
    launch();
    UserDefaults::standardUserDefaults().setObject(Value("taken before the failure"), "changedDuringTheStart");
    // Asking for a module that does not exist is the failure itself, and the null result confirms
    // it. The file is read directly afterwards, with no run loop turn that could have written it.
    EXPECT_EQ(moduleInterface("absent"), nullptr);
    EXPECT_EQ(UserDefaults(userDefaultsFile()).stringForKey("changedDuringTheStart"), "taken before the failure");
    FirstFrame::launchEnded(false);
    // Dismisses the alerts that the launch and the failure left on the windows.
    quit();
}

// The toolbar's Settings item presents the settings from the root while the server rests;
// their "Done" brings the server back.
TEST_F(AppDelegate, TheSettingsItemPresentsTheSettingsAndDoneRunsTheServerAgain) {
    // Not the first launch: no disclaimer over the window.
    UserDefaults::standardUserDefaults().setBool(true, "MVDidShowVeltoraDisclaimer");
    launch();
    // The server does not listen until the first activation, so without this its pause behind the
    // settings could not be seen.
    delegate->applicationDidBecomeActive(UIApplication::sharedApplication());
    ASSERT_TRUE(delegate->server()->serverSocket());
    const auto item = delegate->insertController()->toolbar()->items().at(0);
    // Taps go through the window at the view's centre in window coordinates, so the test exercises
    // the item as touched and not its action called directly.
    auto tapCentre = [&](UIView& view) {
        const CGRect frame = view.convertRectToView(view.bounds(), delegate->window().get());
        test::TouchInjector(*delegate->window()).tap({CGRectGetMidX(frame), CGRectGetMidY(frame)});
        step(1);
    };
    ASSERT_TRUE(item->view());
    tapCentre(*item->view());
    auto* navigation = dynamic_cast<UINavigationController*>(delegate->revealController()->modalViewController());
    ASSERT_NE(navigation, nullptr);
    auto* settings = dynamic_cast<MVSettingsViewController*>(navigation->topViewController());
    ASSERT_NE(settings, nullptr);
    // The socket is gone while the settings are up and must be back once they are dismissed.
    EXPECT_FALSE(delegate->server()->serverSocket());
    // navigation and settings are plain pointers into the presented controllers, which this tap
    // dismisses; neither is used after it.
    tapCentre(*settings->navigationItem()->rightBarButtonItem()->view());
    EXPECT_EQ(delegate->revealController()->modalViewController(), nullptr);
    EXPECT_TRUE(delegate->server()->serverSocket());
}

TEST_F(AppDelegate, TheSideRevealRootIsBuiltOnRequestAndItsPickerChoosesTheGuide) {
    launch();
    const auto side = delegate->sideRevealController();
    ASSERT_TRUE(side);
    EXPECT_EQ(delegate->sideRevealController(), side);  // built once
    // Asking for the side controller builds it but does not install it: the window keeps its root
    // until the test changes it below.
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->revealController());
    EXPECT_EQ(side->mainViewController(), delegate->revealController());
    EXPECT_FLOAT_EQ(side->mainViewControllerRevealingOffset(), 46);
    auto picker = std::dynamic_pointer_cast<FandeckPickerController>(side->leftViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->delegate().get(), static_cast<FandeckPickerControllerDelegate*>(delegate.get()));

    // Put up as the root with the picker open: a cancel changes nothing; a pick gives the guide
    // to the main screen and brings the main pane back.
    delegate->window()->setRootViewController(side);
    side->showLeftViewControllerAnimated(false);
    turn();
    ASSERT_TRUE(side->leftViewControllerVisible());
    // Remembered both to show that a cancel leaves the guide alone and to choose a different row
    // later.
    const auto before = delegate->viewController()->fandeck();
    picker->cancel();
    step(1);
    EXPECT_TRUE(side->leftViewControllerVisible());
    EXPECT_EQ(delegate->viewController()->fandeck(), before);

    const auto& guides = CLLibrary::veltoraFandecks();
    ASSERT_GE(guides.size(), 2u);
    // Picks a row that differs from the current guide: row 1 if the first guide is shown,
    // otherwise row 0. That is why at least two guides are required above.
    const int64_t row = guides.front() == before ? 1 : 0;
    // Selecting a row and confirming are separate calls; the guide and the visible pane are
    // checked after done().
    picker->didSelectRowAtIndexPath(*picker->tableView(), IndexPath{0, row});
    picker->done();
    step(1);
    EXPECT_EQ(delegate->viewController()->fandeck(), guides.at(size_t(row)));
    EXPECT_TRUE(side->mainViewControllerVisible());
}

}  // namespace
}  // namespace mv

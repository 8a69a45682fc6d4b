/*
 * Drives the shared application object through its state changes and checks what its delegate
 * hears against what the notification center posts. A delegate writes a short word into a recorder
 * for each callback, and observers write the notification's name. The first test keeps the two in
 * separate recorders to compare their counts; the second puts both in one, so that the order
 * between them shows. The application outlives each test, so each sets its own delegate and clears
 * it at the end.
 */
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/view/Application.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;

class RecordingDelegate : public UIApplicationDelegate {
public:
    explicit RecordingDelegate(CallRecorder& calls) : calls_(calls) {}
    // Not recorded: the tests start from becomeActive, so a launch has no place in the expected
    // lists.
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value::Dictionary&) override { return true; }
    void applicationDidBecomeActive(UIApplication&) override { calls_.record("active"); }
    void applicationWillResignActive(UIApplication&) override { calls_.record("resign"); }
    void applicationDidEnterBackground(UIApplication&) override { calls_.record("background"); }
    void applicationWillEnterForeground(UIApplication&) override { calls_.record("foreground"); }
    void applicationWillTerminate(UIApplication&) override { calls_.record("terminate"); }
    void applicationDidReceiveMemoryWarning(UIApplication&) override { calls_.record("memory"); }

private:
    // Held by reference, so the recorder must outlive the delegate's time with the application.
    CallRecorder& calls_;
};

TEST(ApplicationLifeCycle, EachStepTellsTheDelegateOnceAndPostsItsNotification) {
    CallRecorder calls, posted;
    UIApplication& application = UIApplication::sharedApplication();
    application.setDelegate(std::make_shared<RecordingDelegate>(calls));
    auto owner = std::make_shared<int>(0);
    // The name is captured by value because the loop variable changes with each registration.
    for (const char* name : {UIApplicationDidBecomeActiveNotification, UIApplicationWillResignActiveNotification,
                             UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification,
                             UIApplicationWillTerminateNotification, UIApplicationDidReceiveMemoryWarningNotification})
        NotificationCenter::defaultCenter().addObserver(owner, name, nullptr,
                                                        [&posted, name](const Notification&) { posted.record(name); });

    application.becomeActive();
    application.becomeActive();  // a second focus-in while active
    // Still active here, so this one call gives two entries, "resign" and then "background".
    application.enterBackground();
    application.enterForeground();
    // Coming to the foreground records only "foreground"; the second "active" comes from this
    // call.
    application.becomeActive();
    application.receiveMemoryWarning();
    // Ending while active resigns first, which makes the last two of the eight entries.
    application.terminate();
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"active", "resign", "background", "foreground", "active", "memory",
                                                       "resign", "terminate"}));
    // Fatal on a mismatch, so back() below is not reached with an empty list.
    ASSERT_EQ(posted.calls().size(), calls.calls().size());
    EXPECT_EQ(posted.calls().back(), UIApplicationWillTerminateNotification);
    EXPECT_FALSE(application.isActive());
    application.setDelegate(nullptr);
}

// The resignation's observers write the program's own files as it ends (the beta-testing session
// ends there): on a slow disk they would take the end's whole bound before the user's work was
// tried, so the delegate's last try comes first.
TEST(ApplicationLifeCycle, TheEndTriesTheDelegatesSaveBeforeTheResignationIsPosted) {
    CallRecorder calls;
    UIApplication& application = UIApplication::sharedApplication();
    application.setDelegate(std::make_shared<RecordingDelegate>(calls));
    auto owner = std::make_shared<int>(0);
    for (const char* name : {UIApplicationWillResignActiveNotification, UIApplicationWillTerminateNotification})
        NotificationCenter::defaultCenter().addObserver(owner, name, nullptr,
                                                        [&calls, name](const Notification&) { calls.record(name); });
    // Without this there would be no active state for terminate to resign from.
    application.becomeActive();
    application.terminate();
    // Both delegate calls come before both notifications; "active" has no notification beside it
    // because that one is not observed here.
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"active", "resign", "terminate", UIApplicationWillResignActiveNotification,
                                                       UIApplicationWillTerminateNotification}));
    application.setDelegate(nullptr);
}

}  // namespace
}  // namespace mv

/*
 * Checks that an alert's answer comes back through a callback while the main run loop goes on
 * serving timers and descriptors, and that alerts, sheets and a HUD clean up once gone. The
 * fixture puts up a key window and a two-button modal alert; answerOf shows that alert, spins
 * until the callback has stored an index, and returns it. Buttons are pressed from a timer or
 * reader during that spin, or directly by the test. The sheet and HUD tests leave the modal alert
 * unshown and use only the window.
 */
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controllers/Toolbar.h"
#include "shell/UIAlertViewBlocks.h"
#include "shell/UIHUDAlertView.h"
#include "shell/UIModalAlertView.h"
#include "RunLoopSpin.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::UITest;

double now() { return Clock::current().now().secondsSinceReferenceDate; }

class BlockingAlert : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        modal = UIModalAlertView::create();
        auto& alert = *modal->alertView();
        alert.setTitle("Receive palette?");
        // Refuse is added first, so the tests see it as index 0 and Accept as 1. The cancel index
        // is also what a time-out answers with.
        alert.setCancelButtonIndex(alert.addButtonWithTitle("Refuse"));
        alert.addButtonWithTitle("Accept");
    }
    // Shows the question and lets the clock run until its answer; the answer (-1: none came).
    int answerOf(double timeout) {
        // No button has a negative index, so -1 marks "no answer yet". The callback writes to this
        // local by reference and must not run once answerOf has returned.
        int answer = -1;
        modal->showWithTimeout(timeout, [&answer](int index) { answer = index; });
        EXPECT_EQ(answer, -1) << "answered from inside the call";
        // Callers allow a margin above the nominal time, such as 3.5 for a press due at 2.5, since
        // the answer is noticed only between steps.
        spinStepping([&] { return answer >= 0; }, 0.25);
        return answer;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIModalAlertView> modal;
};

TEST_F(BlockingAlert, AnswerArrivesWhileTheLoopServesTimersAndSockets) {
    int fds[2];
    // The two ends are connected: a byte written to fds[0] makes fds[1] readable, which wakes the
    // source below.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::vector<std::string> served;
    // A timer writes to a socket; the socket's reader then presses Accept on the alert shown.
    auto timer = Timer::scheduledTimer(2.5, false, [&](Timer&) {
        served.push_back("timer");
        ASSERT_EQ(write(fds[0], "x", 1), 1);
    });
    auto source = std::make_unique<FileDescriptorSource>(fds[1], FileDescriptorSource::Event::Readable, [&] {
        char byte;
        // The byte has to be taken out, or the descriptor stays readable. A failed ASSERT leaves
        // only this lambda, not the test.
        ASSERT_EQ(read(fds[1], &byte, 1), 1);
        served.push_back("socket");
        ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
        AlertPanel::visiblePanels().back()->pressButtonAtIndex(1);
    });
    double start = now();
    // The limit of 30 lies far beyond the press at 2.5, so a 1 here can only come from Accept; a
    // time-out would give 0.
    EXPECT_EQ(answerOf(30), 1);
    EXPECT_EQ(served, (std::vector<std::string>{"timer", "socket"}));
    EXPECT_TRUE(modal->isDone());
    // Seen within a second of the answer.
    EXPECT_LE(now() - start, 3.5);
    // The source watches fds[1], so it goes before that descriptor is closed.
    source.reset();
    close(fds[0]);
    close(fds[1]);

    // No time-out is left behind to overwrite the answer or keep the object alive.
    step(1);
    // Had the answer not cancelled the limit of 30, its date would still be pending here, some 25
    // seconds ahead.
    EXPECT_FALSE(RunLoop::main().nextTimerDate().has_value());
    std::weak_ptr<UIModalAlertView> weak = modal;
    modal.reset();
    // The fixture held the only strong reference the test knows of, so expiry shows that no
    // callback or timer still owns the object.
    EXPECT_TRUE(weak.expired());
}

TEST_F(BlockingAlert, UnansweredAlertTimesOutWithTheCancelIndex) {
    double start = now();
    EXPECT_EQ(answerOf(30), 0);
    EXPECT_GE(now() - start, 30);
    EXPECT_LT(now() - start, 31.5);
    step(0.5);  // the fade
    EXPECT_FALSE(modal->alertView()->isVisible());
    EXPECT_EQ(modal->alertView()->superview(), nullptr);
}

TEST_F(BlockingAlert, NoTimeOutWaitsForTheButtonAndReleaseDismisses) {
    auto timer = Timer::scheduledTimer(100, false, [this](Timer&) { modal->alertView()->pressButtonAtIndex(1); });
    double start = now();
    // A time-out of 0 means no limit, not an immediate one: the press at 100 is still the answer.
    EXPECT_EQ(answerOf(0), 1);
    EXPECT_GE(now() - start, 100);

    // A second alert released unanswered takes its alert away.
    auto other = UIModalAlertView::create();
    other->alertView()->setCancelButtonIndex(other->alertView()->addButtonWithTitle("OK"));
    // This extra reference keeps the alert alive past other.reset(), so its disappearance comes
    // from the release of its modal owner and can still be queried.
    auto alert = other->alertView();
    alert->show();
    ASSERT_TRUE(alert->isVisible());
    other.reset();
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(BlockingAlert, CompletionBlocksHearTheClickedButtonOnce) {
    std::vector<int> heard;
    auto alert = std::make_shared<UIAlertView>("Delete?", "", std::weak_ptr<UIAlertViewDelegate>(), "Cancel",
                                               std::vector<std::string>{"Delete"});
    showWithCompletion(alert, [&](int index) { heard.push_back(index); });
    alert->pressButtonAtIndex(1);
    // A press on a dismissed alert must be ignored; otherwise heard would start with 1, 0.
    alert->pressButtonAtIndex(0);  // gone already
    step(0.5);
    auto sheet = std::make_shared<UIActionSheet>("", std::weak_ptr<UIActionSheetDelegate>(), "Cancel", "Delete");
    // The offset of 10 tells the sheet's clicks from the alert's: index 0 is recorded as 10.
    showFromRect(sheet, CGRectMake(0, 0, 10, 10), window.get(), [&](int index) { heard.push_back(10 + index); });
    sheet->pressButtonAtIndex(0);
    step(0.5);
    EXPECT_EQ(heard, (std::vector<int>{1, 10}));
    // The completions went with their panels.
    std::weak_ptr<UIAlertViewDelegate> delegate = alert->delegate();
    // The alert itself is still held by the test, so an expired delegate is not merely a result of
    // the alert being destroyed.
    EXPECT_TRUE(delegate.expired());
}

TEST_F(BlockingAlert, SheetsFromABarButtonItemOrAToolbarHearEachClickOnce) {
    // 436 + 44 = 480 puts the bar at the bottom edge of the 320 by 480 window.
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
    auto share = std::make_shared<UIBarButtonItem>("Share", UIBarButtonItemStyle::Bordered);
    toolbar->setItems({share});
    window->addSubview(toolbar);
    std::vector<int> heard;
    // A tap on a shown button, through the window.
    auto tap = [&](const AlertPanel& panel, int index) {
        auto button = panel.buttonAtIndex(index);
        ASSERT_TRUE(button);
        // Converting to a null view gives window coordinates, which the injector needs.
        CGRect r = button->convertRectToView(button->bounds(), nullptr);
        test::TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    };

    auto sheet = std::make_shared<UIActionSheet>("Share", std::weak_ptr<UIActionSheetDelegate>(), "Cancel", "",
                                                 std::vector<std::string>{"Mail", "Print"});
    showFromBarButtonItem(sheet, *share, [&](int index) { heard.push_back(index); });
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->window(), window.get());
    tap(*sheet, 2);
    // No step separates the two taps, so this one arrives before any fade has had time to run and
    // still must not be heard.
    tap(*sheet, 1);  // gone already
    step(0.5);
    EXPECT_EQ(heard, std::vector<int>{2});

    auto second = std::make_shared<UIActionSheet>("", std::weak_ptr<UIActionSheetDelegate>(), "Cancel", "Delete");
    showFromToolbar(second, *toolbar, [&](int index) { heard.push_back(10 + index); });
    EXPECT_EQ(second->window(), window.get());
    tap(*second, 0);
    step(0.5);
    EXPECT_EQ(heard, (std::vector<int>{2, 10}));
    EXPECT_TRUE(AlertPanel::visiblePanels().empty());

    // An item in no bar shows its sheet over the key window.
    auto loose = std::make_shared<UIBarButtonItem>("Loose", UIBarButtonItemStyle::Plain);
    auto third = std::make_shared<UIActionSheet>("", std::weak_ptr<UIActionSheetDelegate>(), "Cancel");
    showFromBarButtonItem(third, *loose, [&](int index) { heard.push_back(20 + index); });
    EXPECT_EQ(third->window(), window.get());
    third->pressButtonAtIndex(0);
    EXPECT_EQ(heard.back(), 20);
}

// Keeps the HUD's callbacks in order of arrival, so a test can check both which came and which
// have not come yet.
class HUDRecorder : public UIHUDAlertViewDelegate {
public:
    void HUDAlertViewWillShow(UIHUDAlertView&) override { calls.record("will show"); }
    void HUDAlertViewDidShow(UIHUDAlertView&) override { calls.record("did show"); }
    void HUDAlertViewWillHide(UIHUDAlertView&) override { calls.record("will hide"); }
    void HUDAlertViewDidHide(UIHUDAlertView&) override { calls.record("did hide"); }
    CallRecorder calls;
};

TEST_F(BlockingAlert, HUDSizesAroundItsViewsPopsInAndFadesOutAfterTheDelay) {
    auto hud = std::make_shared<UIHUDAlertView>();
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 14));
    hud->addSubview(spinner);
    hud->addSubview(label);
    hud->sizeToFit();
    EXPECT_EQ(hud->bounds(), CGRectMake(0, 0, 140, 60));
    EXPECT_EQ(hud->layer()->cornerRadius(), 8);

    auto delegate = std::make_shared<HUDRecorder>();
    hud->setDelegate(delegate);
    hud->showInView(nullptr, 2);  // the last window
    ASSERT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->superview(), window.get());
    // The middle of the 320 by 480 window.
    EXPECT_EQ(hud->center(), CGPointMake(160, 240));
    EXPECT_EQ(hud->bounds(), CGRectMake(0, 0, 140, 60));
    // A repeated call must not add a second dim view or HUD, nor report "will show" again; the
    // checks below would catch either.
    hud->showInView(nullptr, 2);  // already showing: nothing
    ASSERT_EQ(window->subviews().size(), 2u);  // the dim view below the HUD
    auto dim = window->subviews()[0];
    step(0.2);
    // At 0.2 the HUD is already opaque, yet "did show" is not reported until some time before 0.5.
    EXPECT_EQ(hud->alpha(), 1);
    EXPECT_FLOAT_EQ(dim->alpha(), 0.7f);
    EXPECT_EQ(delegate->calls.calls(), (std::vector<std::string>{"will show"}));
    step(0.3);
    EXPECT_EQ(delegate->calls.calls(), (std::vector<std::string>{"will show", "did show"}));
    // Now 2.5 after showing: the delay of 2 has run out and the fade has begun, but the HUD counts
    // as visible until the fade ends.
    step(2);
    EXPECT_EQ(delegate->calls.calls().back(), "will hide");
    EXPECT_TRUE(hud->isVisible());
    step(0.3);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(window->subviews().size(), 0u);
    EXPECT_EQ(delegate->calls.calls().back(), "did hide");

    // A delay of 0 stays until dismissed.
    hud->showInView(window.get(), 0);
    step(60);
    EXPECT_TRUE(hud->isVisible());
    // The same HUD object is shown a second time after hiding, and here only this call ends it.
    hud->dismiss();
    step(0.3);
    EXPECT_FALSE(hud->isVisible());
}

}  // namespace
}  // namespace mv

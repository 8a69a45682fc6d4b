/*
 * Drives alerts and action sheets the way a user and a program would, by touch, key or direct
 * call, and compares what the delegate heard with an exact list of strings. One recorder is the
 * delegate for both kinds of panel, so a single comparison covers the order of the messages and
 * the button indices in them. Tests step time forward themselves, because an animated dismissal
 * sends its last message only once the fade is over. Clearing the recorder between phases keeps
 * earlier messages out of the next comparison.
 */
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

// Sheet entries carry a "sheet" prefix so that they can't be mistaken for an alert's. Only clicks
// and dismissals are recorded for sheets, which is why the lists expected for them hold no
// presentation entries.
class AlertRecorder : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView&, int i) override { log("clicked", i); }
    void willPresentAlertView(UIAlertView&) override { calls.record("will present"); }
    void didPresentAlertView(UIAlertView&) override { calls.record("did present"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, int i) override { log("will dismiss", i); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, int i) override { log("did dismiss", i); }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int i) override { log("sheet clicked", i); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int i) override { log("sheet will dismiss", i); }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int i) override { log("sheet did dismiss", i); }
    void log(const char* what, int i) { calls.record(std::string(what) + " " + std::to_string(i)); }
    CallRecorder calls;
};

class Alerts : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        delegate = std::make_shared<AlertRecorder>();
    }
    // Taps a panel's button through the window, as a finger would.
    void tapButton(const AlertPanel& panel, int index) {
        // The assertion leaves only this helper when the index has no button; the calling test
        // runs on without a tap. The button's bounds are converted to window coordinates because
        // the injector works on the window, and the middle of that rectangle is tapped.
        auto button = panel.buttonAtIndex(index);
        ASSERT_TRUE(button);
        CGRect r = button->convertRectToView(button->bounds(), nullptr);
        TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<AlertRecorder> delegate;
};

TEST_F(Alerts, ButtonsAreNumberedInCreationOrderAndATapReportsItsIndex) {
    // Cancel takes 0, Delete 1 and Keep 2, so the button added afterwards gets 3 and the count
    // becomes 4.
    auto alert = std::make_shared<UIAlertView>("Delete?", "The measurement goes for good.", delegate, "Cancel",
                                               std::vector<std::string>{"Delete", "Keep"});
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 3);
    EXPECT_EQ(alert->numberOfButtons(), 4);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Keep");

    // Controls below the alert get nothing while it shows.
    auto below = std::make_shared<UIControl>(window->bounds());
    int touched = 0;
    below->addTarget(delegate, "t", [&](UIResponder*, UIEvent*) { ++touched; }, UIControlEventTouchDown);
    window->addSubview(below);
    alert->show();
    ASSERT_TRUE(alert->isVisible());
    ASSERT_EQ(AlertPanel::visiblePanels().size(), 1u);
    EXPECT_EQ(alert->window(), window.get());
    // The control fills the window, so this point lies within it; the count can stay 0 only if the
    // alert keeps the touch from reaching it.
    TouchInjector(*window).tap({5, 5});
    EXPECT_EQ(touched, 0);

    tapButton(*alert, 2);
    // Visibility ends at once with the tap, while the did-dismiss message and the removal from the
    // superview wait for the fade. That is why the list below stops at "will dismiss 2" until time
    // is stepped.
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(AlertPanel::visiblePanels().empty());
    EXPECT_EQ(delegate->calls.calls(),
              (std::vector<std::string>{"will present", "did present", "clicked 2", "will dismiss 2"}));
    step(0.25);  // the fade
    EXPECT_EQ(delegate->calls.calls().back(), "did dismiss 2");
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(Alerts, ProgramDismissalTellsNoClickAndAShownAlertStaysAlive) {
    std::weak_ptr<UIAlertView> weak;
    {
        // This scope holds the test's only strong reference. If the alert is still there after the
        // brace, showing it must have made something else keep it alive.
        auto alert = std::make_shared<UIAlertView>("Offer", "", delegate, "No", std::vector<std::string>{"Yes"});
        alert->show();
        weak = alert;
    }
    ASSERT_FALSE(weak.expired());
    // Two buttons side by side, cancel on the left.
    auto alert = weak.lock();
    EXPECT_LT(alert->buttonAtIndex(0)->frame().origin.x, alert->buttonAtIndex(1)->frame().origin.x);
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().origin.y, alert->buttonAtIndex(1)->frame().origin.y);
    delegate->calls.clear();
    // Without animation both dismissal messages arrive during the call, so no time step is needed
    // before the comparison. No "clicked" entry is expected, since no button was pressed.
    alert->dismissWithClickedButtonIndex(0, false);
    alert->pressButtonAtIndex(1);  // too late: it is gone
    EXPECT_EQ(delegate->calls.calls(), (std::vector<std::string>{"will dismiss 0", "did dismiss 0"}));
    // Drops the reference taken by lock(). An expired weak pointer then shows that the dismissed
    // alert is no longer retained elsewhere.
    alert.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(Alerts, ActionSheetNumbersCancelThenDestructiveThenOthersAndShowsCancelLast) {
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "Delete Palette",
                                                 std::vector<std::string>{"Mail", "Print"});
    EXPECT_EQ(sheet->cancelButtonIndex(), 0);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 1);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 2);
    sheet->showInView(window.get());
    // Larger y is further down. The loop finds the lowest top edge among buttons 1 to 3, and the
    // cancel button must lie below it although its index is 0.
    float lowestOther = 0;
    for (int i = 1; i < 4; ++i) lowestOther = std::max(lowestOther, sheet->buttonAtIndex(i)->frame().origin.y);
    EXPECT_GT(sheet->buttonAtIndex(0)->frame().origin.y, lowestOther);
    EXPECT_LT(sheet->buttonAtIndex(1)->frame().origin.y, sheet->buttonAtIndex(2)->frame().origin.y);
    tapButton(*sheet, 3);
    step(0.25);
    EXPECT_EQ(delegate->calls.calls(),
              (std::vector<std::string>{"sheet clicked 3", "sheet will dismiss 3", "sheet did dismiss 3"}));
}

TEST_F(Alerts, EscapePressesTheCancelButtonAndReturnTheDefaultOne) {
    QWindow* host = window->hostWindow();
    struct Case {
        const char* cancel;
        std::vector<std::string> others;
        int key;
        std::string clicked;  // nothing: the panel stays
    };
    const Case cases[] = {
        {"Cancel", {"Delete"}, Qt::Key_Escape, "clicked 0"},
        {"Cancel", {"Delete"}, Qt::Key_Return, "clicked 1"},
        {"OK", {}, Qt::Key_Return, "clicked 0"},  // the one button
        {"OK", {}, Qt::Key_Enter, "clicked 0"},
        {"", {"Retry"}, Qt::Key_Escape, ""},  // no cancel button
        {"Cancel", {"Delete"}, Qt::Key_Space, ""},
    };
    for (const auto& c : cases) {
        // Each case needs an empty list, because the click is looked up by its position in it.
        delegate->calls.clear();
        auto alert = std::make_shared<UIAlertView>("Delete?", "", delegate, c.cancel, c.others);
        alert->show();
        QTest::keyClick(host, Qt::Key(c.key));
        const auto& calls = delegate->calls.calls();
        // Showing the alert fills entries 0 and 1 with "will present" and "did present", so a
        // click caused by the key is entry 2. With just those two entries the key pressed nothing,
        // and the empty string is compared instead.
        EXPECT_EQ(calls.size() > 2 ? calls[2] : "", c.clicked) << c.key;
        EXPECT_EQ(alert->isVisible(), c.clicked.empty()) << c.key;
        // An alert that ignored its key would still be up for the next case and could take that
        // case's key. Stepping past the fade also lets a late "did dismiss" arrive before the list
        // is cleared again.
        if (alert->isVisible()) alert->dismissWithClickedButtonIndex(0, false);
        step(0.25);
    }

    // A sheet's cancel button too, while the screen below hears nothing of the key.
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "Cancel", "", std::vector<std::string>{"Mail"});
    sheet->showInView(window.get());
    delegate->calls.clear();
    QTest::keyClick(host, Qt::Key_Escape);
    EXPECT_EQ(delegate->calls.calls().front(), "sheet clicked 0");
}

TEST_F(Alerts, ALongMessageScrollsInsideTheShownPartOfTheWindow) {
    std::string message;
    for (int i = 1; i <= 60; ++i) message += "Line " + std::to_string(i) + " of a long message. ";
    message += "The end.";
    auto alert = std::make_shared<UIAlertView>("Notes", message, delegate, "OK");
    alert->show();
    step(0.5);
    turn();
    const CGRect shown = WindowHost::shownBounds(*window);
    // A button's superview is the box that holds title, message and buttons. Both rectangles must
    // be in window coordinates before they can be compared.
    UIView* boxView = alert->buttonAtIndex(0)->superview();
    const CGRect box = boxView->convertRectToView(boxView->bounds(), nullptr);
    EXPECT_GE(box.origin.y, shown.origin.y);
    EXPECT_LE(CGRectGetMaxY(box), CGRectGetMaxY(shown));
    // The message: a scroll view whose content is the whole text, below the title and above the button.
    UIScrollView* scroller = nullptr;
    for (auto& sub : alert->buttonAtIndex(0)->superview()->subviews())
        if (auto* s = dynamic_cast<UIScrollView*>(sub.get())) scroller = s;
    ASSERT_NE(scroller, nullptr);
    // The spare height of over 200 points leaves room for the drag below, which would otherwise
    // stop at the end of the text.
    EXPECT_GT(scroller->contentSize().height, scroller->bounds().size.height + 200);
    EXPECT_LT(CGRectGetMaxY(scroller->frame()), alert->buttonAtIndex(0)->frame().origin.y);

    // A drag over it moves the text up; the button stays where it is.
    CGRect at = scroller->convertRectToView(scroller->bounds(), nullptr);
    const CGRect button = alert->buttonAtIndex(0)->frame();
    // Ten moves of 10 points take the finger up by 100, from 5 to 105 points above the scroller's
    // lower edge. It lifts where the last move left it, so the release adds no distance. The text
    // is expected to have moved 90 points, give or take one.
    TouchInjector fingers(*window);
    fingers.down({CGRectGetMidX(at), CGRectGetMaxY(at) - 5});
    for (int i = 1; i <= 10; ++i) {
        step(0.05);
        fingers.move({CGRectGetMidX(at), CGRectGetMaxY(at) - 5 - 10.0f * float(i)});
    }
    step(0.2);  // held still: no fling
    fingers.up({CGRectGetMidX(at), CGRectGetMaxY(at) - 105});
    // Leaves time for any movement after the release to finish, so the offset read next is the
    // resting one.
    step(2);
    EXPECT_NEAR(scroller->contentOffset().y, 90, 1);
    EXPECT_EQ(alert->buttonAtIndex(0)->frame(), button);
    EXPECT_TRUE(alert->isVisible());

    // A short message needs no scrolling.
    auto brief = std::make_shared<UIAlertView>("Saved", "The palette was saved.", delegate, "OK");
    brief->show();
    turn();
    // Content exactly as high as the scroll view leaves nothing to scroll. A box with no scroll
    // view passes too, as the check runs only for those found.
    for (auto& sub : brief->buttonAtIndex(0)->superview()->subviews())
        if (auto* s = dynamic_cast<UIScrollView*>(sub.get())) {
            EXPECT_EQ(s->contentSize().height, s->bounds().size.height);
        }
}

}  // namespace
}  // namespace mv

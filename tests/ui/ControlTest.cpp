/*
 * Feeds touches to a window and checks which control events come out, in which order and with what
 * state showing at that moment. The fixture supplies a plain control whose events are recorded by
 * name; tests of buttons, switches, page controls and segmented controls add their own to the same
 * window. Time is stepped between taps because a quick second tap counts as a repeat. Another
 * common thread is that values set by the program stay silent, while a user's change is reported.
 */
#include "platform/ui/view/Application.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/SegmentedControl.h"
#include "platform/ui/controls/Switch.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

// The names serve both as action names at registration and as text in the recorded lists, so
// renaming one means changing the expected lists too. An event missing from this table goes
// unrecorded.
const std::pair<UIControlEvents, const char*> kEventNames[] = {
    {UIControlEventTouchDown, "down"},          {UIControlEventTouchDownRepeat, "down repeat"},
    {UIControlEventTouchDragInside, "drag inside"}, {UIControlEventTouchDragOutside, "drag outside"},
    {UIControlEventTouchDragEnter, "drag enter"}, {UIControlEventTouchDragExit, "drag exit"},
    {UIControlEventTouchUpInside, "up inside"}, {UIControlEventTouchUpOutside, "up outside"},
    {UIControlEventTouchCancel, "cancel"},      {UIControlEventValueChanged, "value changed"},
};

// Records every control event of a control by name, with whether it was highlighted then.
void recordEvents(UIControl& control, const std::shared_ptr<CallRecorder>& recorder) {
    // One handler is registered for each event. It owns a copy of the name and shares ownership of
    // the recorder, so both last as long as the handler does. The highlight is read when the event
    // arrives, not afterwards, which is how a list can show that a control was lit on touch-down
    // and already dark on release.
    for (auto [event, name] : kEventNames) {
        std::string n = name;
        control.addTarget(recorder, n, [recorder, n](UIResponder* sender, UIEvent*) {
            recorder->record(n + (static_cast<UIControl*>(sender)->isHighlighted() ? " (lit)" : ""));
        }, event);
    }
}

class Controls : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        // Spans 100 to 150 on both axes, so the point (120, 120) used throughout lies inside it.
        control = std::make_shared<UIControl>(CGRectMake(100, 100, 50, 50));
        window->addSubview(control);
        recorder = std::make_shared<CallRecorder>();
        recordEvents(*control, recorder);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIControl> control;
    std::shared_ptr<CallRecorder> recorder;
};

TEST_F(Controls, TouchesBecomeEventsInTheirOrder) {
    // Inside means within 70 points of the bounds while tracking.
    struct Case {
        const char* name;
        std::vector<std::pair<char, CGPoint>> touches;  // d(own), m(ove), u(p), c(ancel)
        std::vector<std::string> events;
    };
    // The control ends at x = 150, so the margin reaches 220: a finger at 210 still counts as
    // inside and one at 260 doesn't. In "out and back" the move to 260 sends only the exit, 280
    // sends a drag outside, and the return to 140 sends only the enter. A crossing thus replaces
    // the plain drag event for that move.
    const Case cases[] = {
        {"tap", {{'d', {120, 120}}, {'u', {120, 120}}}, {"down (lit)", "up inside"}},
        {"wander within the margin",
         {{'d', {120, 120}}, {'m', {210, 120}}, {'u', {210, 120}}},
         {"down (lit)", "drag inside (lit)", "up inside"}},
        {"out and back",
         {{'d', {120, 120}}, {'m', {260, 120}}, {'m', {280, 120}}, {'m', {140, 140}}, {'u', {140, 140}}},
         {"down (lit)", "drag exit", "drag outside", "drag enter (lit)", "up inside"}},
        {"released outside", {{'d', {120, 120}}, {'m', {300, 300}}, {'u', {300, 300}}},
         {"down (lit)", "drag exit", "up outside"}},
        {"cancelled", {{'d', {120, 120}}, {'c', {}}}, {"down (lit)", "cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->clear();
        step(1);  // no double taps between cases
        // Any letter other than d, m or u falls through to a cancel. A cancelled touch needs no
        // meaningful point, so its row leaves the point empty.
        for (auto [phase, point] : c.touches) {
            UITouchPhase p = phase == 'd' ? UITouchPhase::Began
                             : phase == 'm' ? UITouchPhase::Moved
                             : phase == 'u' ? UITouchPhase::Ended
                                            : UITouchPhase::Cancelled;
            window->injectTouch(0, p, point);
        }
        EXPECT_EQ(recorder->calls(), c.events);
        // However the touch ended, the control must be left dark and not tracking, or the next
        // case would start from a stale state.
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_FALSE(control->isTracking());
    }
}

TEST_F(Controls, QuickSecondTapRepeatsTheTouchDown) {
    TouchInjector fingers(*window);
    fingers.tap({120, 120});
    // A tenth of a second is short enough for the second tap to count as a repeat; the full second
    // stepped elsewhere is long enough to prevent that. Clearing here leaves only the second tap
    // in the list, which sends the ordinary touch-down as well as the repeat.
    step(0.1);
    recorder->clear();
    fingers.tap({120, 120});
    EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"down (lit)", "down repeat (lit)", "up inside"}));
}

TEST_F(Controls, DisabledControlsSendNothingAndGoneTargetsAreSkipped) {
    control->setEnabled(false);
    TouchInjector(*window).tap({120, 120});
    EXPECT_TRUE(recorder->calls().empty());
    EXPECT_EQ(control->state(), unsigned(UIControlStateDisabled));

    control->setEnabled(true);
    auto other = std::make_shared<CallRecorder>();
    // The handler captures a raw pointer on purpose: a shared one would keep the target alive and
    // the weak pointer below could never expire. Once the target is gone this handler must not
    // run, since its pointer would dangle.
    control->addTarget(other, "tapped:", [o = other.get()](UIResponder*, UIEvent*) { o->record("tapped"); },
                       UIControlEventTouchUpInside);
    std::weak_ptr<CallRecorder> weak = other;
    other.reset();
    step(1);
    TouchInjector(*window).tap({120, 120});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"down (lit)", "up inside"}));

    // The recorder was the only target for touch-down, so removing it there clears that bit from
    // the control's event mask. Its other registrations stay, as the lookup for touch-up shows.
    control->removeTarget(recorder.get(), "", UIControlEventTouchDown);
    EXPECT_FALSE(control->allControlEvents() & UIControlEventTouchDown);
    EXPECT_EQ(control->actionsForTarget(recorder.get(), UIControlEventTouchUpInside),
              (std::vector<std::string>{"up inside"}));
}

// A responder that performs one named action, with a next responder of its own.
class ActionResponder : public UIView {
public:
    // Keeps a reference only, so the recorder must outlive any action performed on this view.
    ActionResponder(std::string action, CallRecorder& recorder) : action_(std::move(action)), recorder_(recorder) {}
    bool canBecomeFirstResponder() const override { return true; }
    // Matches one name exactly; for any other action the search has to move on to another
    // responder.
    bool canPerformAction(std::string_view action, UIResponder*) const override { return action == action_; }
    void performAction(std::string_view action, UIResponder* sender, UIEvent*) override {
        recorder_.record(std::string(action) + (sender ? " from sender" : ""));
    }

private:
    std::string action_;
    CallRecorder& recorder_;
};

TEST_F(Controls, ActionsWithoutTargetWalkTheChainFromTheFirstResponder) {
    CallRecorder calls;
    // The inner view is first responder but performs only "paste:", so "copy:" has to pass it and
    // reach the outer view. Neither performs "cut:", and sending that must report failure.
    auto outer = std::make_shared<ActionResponder>("copy:", calls);
    auto inner = std::make_shared<ActionResponder>("paste:", calls);
    window->addSubview(outer);
    outer->addSubview(inner);
    ASSERT_TRUE(inner->becomeFirstResponder());
    control->addTarget(UITargetAction("copy:"), UIControlEventTouchUpInside);
    TouchInjector(*window).tap({120, 120});
    EXPECT_EQ(calls.calls(), (std::vector<std::string>{"copy: from sender"}));
    EXPECT_FALSE(UIApplication::sharedApplication().sendAction("cut:", nullptr, nullptr));

    // Becoming first takes it from the present one; with no first responder the walk starts at
    // the sender.
    ASSERT_TRUE(outer->becomeFirstResponder());
    EXPECT_FALSE(inner->isFirstResponder());
    ASSERT_TRUE(outer->resignFirstResponder());
    EXPECT_EQ(UIResponder::firstResponder(), nullptr);
    // With the first responder resigned, the inner view is passed as sender so that the walk
    // begins there and finds "paste:" at once.
    EXPECT_TRUE(UIApplication::sharedApplication().sendAction("paste:", inner.get(), nullptr));
    EXPECT_EQ(calls.calls().back(), "paste: from sender");
}

TEST_F(Controls, ButtonsShowTheirStateAndSizeToTheirContent) {
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setTitle("Go", UIControlStateNormal);
    button->setTitle("Going", UIControlStateHighlighted);
    button->sizeToFit();
    // A custom button adds no padding: its fitted size is exactly that of the normal title.
    CGSize titleSize = sizeWithFont("Go", *button->titleLabel()->font());
    EXPECT_EQ(button->bounds().size, titleSize);
    button->setFrame(CGRectMake(10, 10, 100, 40));
    window->addSubview(button);

    std::vector<std::string> seen;
    // Both handlers read the label while the event is being sent. On touch-down the button is
    // highlighted and shows "Going"; by touch-up the highlight is gone and "Go" is back.
    button->addTarget(button, "down", [&](UIResponder* sender, UIEvent*) {
        seen.push_back(static_cast<UIButton*>(sender)->titleLabel()->text());
    }, UIControlEventTouchDown);
    button->addTarget(button, "up", [&](UIResponder* sender, UIEvent*) {
        seen.push_back(static_cast<UIButton*>(sender)->titleLabel()->text());
    }, UIControlEventTouchUpInside);
    TouchInjector(*window).tap({50, 30});
    EXPECT_EQ(seen, (std::vector<std::string>{"Going", "Go"}));

    auto info = UIButton::buttonWithType(UIButtonType::InfoDark);
    EXPECT_EQ(info->frame(), CGRectMake(0, 0, 18, 19));
    // The larger frame is set so that fitting has something to undo; the size must return to 18 by
    // 19 with the origin kept at (200, 200).
    info->setFrame(CGRectMake(200, 200, 40, 40));
    info->sizeToFit();
    EXPECT_EQ(info->frame().size, CGSizeMake(18, 19));
    window->addSubview(info);
    // The ring's dark ink on a white window.
    window->setBackgroundColor(UIColor::whiteColor());
    QImage image = window->renderImage();
    // The button spans x from 200 to 218, so 209 is its middle, and 1.5 points below the top edge
    // is where the ring passes.
    EXPECT_LT(test::pixelAt(image, {209, 201.5f}).lightness(), 160);
}

TEST_F(Controls, SwitchKeepsItsNaturalSizeAndReportsOnlyTheUsersChanges) {
    // The requested 10 by 10 is replaced by the natural size, while the origin is kept.
    auto toggle = std::make_shared<UISwitch>(CGRectMake(200, 300, 10, 10));
    EXPECT_EQ(toggle->frame(), CGRectMake(200, 300, 79, 27));
    auto zero = std::make_shared<UISwitch>();
    zero->sizeToFit();
    EXPECT_EQ(zero->frame().size, CGSizeMake(79, 27));
    window->addSubview(toggle);
    auto calls = std::make_shared<CallRecorder>();
    recordEvents(*toggle, calls);
    // Switching on from code must send nothing. It also sets up the tap below, which therefore
    // turns the switch off, with the change reported while the control is still lit and before the
    // touch-up.
    toggle->setOn(true);
    EXPECT_TRUE(calls->calls().empty());
    TouchInjector(*window).tap({240, 310});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"down (lit)", "value changed (lit)", "up inside"}));
    // Released far away: no change.
    step(1);
    calls->clear();
    window->injectTouch(0, UITouchPhase::Began, {240, 310});
    // The switch ends at y = 327, so 450 is 123 points below it, beyond the 70-point margin. No
    // move comes in between, hence no drag events.
    window->injectTouch(0, UITouchPhase::Ended, {240, 450});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"down (lit)", "up outside"}));
}

TEST_F(Controls, PageControlStepsOnePageTowardsTheTapAndClampsItsPage) {
    auto dots = std::make_shared<UIPageControl>(CGRectMake(0, 300, 320, 36));
    dots->setNumberOfPages(10);
    window->addSubview(dots);
    EXPECT_EQ(dots->sizeThatFits({}), CGSizeMake(9 * 16 + 7, 36));
    // Ten dots 7 wide and 16 apart take 9 * 16 + 7 = 151 points. Centred in 320 they start at
    // 84.5, which puts the first dot's centre at 88, and later ones 16 further on each.
    EXPECT_EQ(dots->centerOfDotAtIndex(0), CGPointMake((320 - 151) / 2.0f + 3.5f, 18));
    std::vector<int> changes;
    dots->addTarget(dots, "pageControlValueChanged:", [&](UIResponder* sender, UIEvent*) {
        changes.push_back(static_cast<UIPageControl*>(sender)->currentPage());
    }, UIControlEventValueChanged);
    // Right of the lit dot one on, left of it one back; nothing past either end.
    struct Case {
        float x;
        int page;
        std::vector<int> changes;
    };
    // The rows build on each other, so their order matters: the page goes 0, 1, 2, 1, 0 and stays
    // at 0. The tap at 300 is far past the second dot yet moves one page only, and the last tap
    // changes nothing and so reports nothing.
    for (Case c : {Case{300, 1, {1}}, Case{250, 2, {2}}, Case{10, 1, {1}}, Case{10, 0, {0}}, Case{10, 0, {}}}) {
        changes.clear();
        step(1);
        TouchInjector(*window).tap({c.x, 318});
        EXPECT_EQ(dots->currentPage(), c.page) << c.x;
        EXPECT_EQ(changes, c.changes) << c.x;
    }
    changes.clear();
    // On the last page the lit dot is at 88 + 9 * 16 = 232, so a tap at 300 asks for a page past
    // the end and must be ignored without an event.
    dots->setCurrentPage(9);
    step(1);
    TouchInjector(*window).tap({300, 318});
    EXPECT_EQ(dots->currentPage(), 9);
    EXPECT_TRUE(changes.empty());
    // Ten pages allow 0 to 9: -1 becomes 0, and both 12 and the largest int become 9.
    for (auto [given, kept] : {std::pair{-1, 0}, {12, 9}, {2147483647, 9}, {5, 5}}) {
        dots->setCurrentPage(given);
        EXPECT_EQ(dots->currentPage(), kept) << given;
    }
    // The current page was 5. With three pages left it must fall back to the last one, 2, again
    // without an event.
    dots->setNumberOfPages(3);
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_TRUE(changes.empty());
    // The lit dot is drawn opaque, the others faint, over whatever lies below.
    window->setBackgroundColor(UIColor::blackColor());
    QImage image = test::renderView(*window);
    // The image shows the whole window, so the dot centres are converted from the page control's
    // coordinates before sampling. White at about 0.3 opacity over black gives 77 (0.3 * 255 =
    // 76.5), hence the faint dot's expected grey.
    const CGPoint lit = dots->convertPointToView(dots->centerOfDotAtIndex(2), window.get());
    const CGPoint faint = dots->convertPointToView(dots->centerOfDotAtIndex(0), window.get());
    EXPECT_TRUE(test::near(test::pixelAt(image, lit), QColor(255, 255, 255)));
    EXPECT_TRUE(test::near(test::pixelAt(image, faint), QColor(77, 77, 77), 6));
}

TEST_F(Controls, SegmentedControlSelectsTheTouchedSegment) {
    auto tabs = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Guides", "Photo", "Device"},
                                                     CGRectMake(10, 300, 300, 30));
    window->addSubview(tabs);
    EXPECT_EQ(tabs->selectedSegmentIndex(), UISegmentedControlNoSegment);
    std::vector<int> changes;
    tabs->addTarget(tabs, "tabChanged:", [&](UIResponder* sender, UIEvent*) {
        changes.push_back(static_cast<UISegmentedControl*>(sender)->selectedSegmentIndex());
    }, UIControlEventValueChanged);
    tabs->setSelectedSegmentIndex(2);
    EXPECT_TRUE(changes.empty());
    struct Case {
        float x;
        int selected;
        std::vector<int> changes;
    };
    // Split evenly, the 300 points from x = 10 give segments of 100: 50 and 60 both fall in the
    // first, 150 in the second and 250 in the third. The second row touches the segment already
    // selected, so no change is reported.
    for (Case c : {Case{50, 0, {0}}, Case{60, 0, {}}, Case{250, 2, {2}}, Case{150, 1, {1}}}) {
        changes.clear();
        step(1);
        TouchInjector(*window).tap({c.x, 315});
        EXPECT_EQ(tabs->selectedSegmentIndex(), c.selected) << c.x;
        EXPECT_EQ(changes, c.changes) << c.x;
    }
    tabs->setMomentary(true);
    step(1);
    changes.clear();
    TouchInjector(*window).tap({250, 315});
    EXPECT_EQ(changes, (std::vector<int>{2}));  // reported even when it was the last one
    // An index past the last segment clears the selection; it isn't clamped as a page number is.
    tabs->setSelectedSegmentIndex(7);
    EXPECT_EQ(tabs->selectedSegmentIndex(), UISegmentedControlNoSegment);
}

}  // namespace
}  // namespace mv

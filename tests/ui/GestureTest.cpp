/*
 * Checks how gesture recognisers and a control share one touch sequence in a window. The fixture
 * places a 60 by 60 control at (100, 100) and has its events written to a recorder, and the
 * recognisers write to that same recorder. Each expected list therefore fixes the order between
 * the control's events and the gesture's callbacks, not just that both came. Touches are injected
 * into the window and time moves on by step(), so how long a press lasts is set by the test.
 */
#include "platform/ui/controls/Control.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::UITest;

// Gives the word that goes into the recorded calls. The return after the switch serves a value
// outside the listed states.
const char* stateName(UIGestureRecognizerState s) {
    switch (s) {
    case UIGestureRecognizerState::Possible: return "possible";
    case UIGestureRecognizerState::Began: return "began";
    case UIGestureRecognizerState::Changed: return "changed";
    case UIGestureRecognizerState::Ended: return "ended";
    case UIGestureRecognizerState::Cancelled: return "cancelled";
    case UIGestureRecognizerState::Failed: return "failed";
    }
    return "";
}

class Gestures : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        control = std::make_shared<UIControl>(CGRectMake(100, 100, 60, 60));
        window->addSubview(control);
        calls = std::make_shared<CallRecorder>();
        for (auto [event, name] : {std::pair{UIControlEventTouchDown, "down"}, std::pair{UIControlEventTouchUpInside, "up inside"},
                                   std::pair{UIControlEventTouchCancel, "cancel"}}) {
            // An owned copy of the name, since the handler keeps it after this turn of the loop is
            // over.
            std::string n = name;
            control->addTarget(calls, n, [c = calls.get(), n](UIResponder*, UIEvent*) { c->record(n); }, event);
        }
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIControl> control;
    std::shared_ptr<CallRecorder> calls;
};

TEST_F(Gestures, ARecognisedLongPressCancelsTheControlsTouch) {
    // The state is read when the callback runs, so one handler yields "press began", "press
    // changed" and "press ended" in turn.
    auto press = std::make_shared<UILongPressGestureRecognizer>(calls, "_longPress:", [c = calls.get()](UIGestureRecognizer& g) {
        c->record(std::string("press ") + stateName(g.state()));
    });
    // The holds of 0.29 and 0.31 in the table lie just either side of this limit.
    press->minimumPressDuration = 0.3;
    control->addGestureRecognizer(press);
    struct Case {
        const char* name;
        double hold;      // before moving or lifting
        CGPoint moveTo;   // then a move (none when equal to the start)
        std::vector<std::string> calls;
    };
    // The middle of the control, which spans 100 to 160. The moves to x 135 and 150 stay inside
    // it, so a touch not taken by the press still ends as "up inside".
    const CGPoint start{130, 130};
    const Case cases[] = {
        {"short press: a tap", 0.29, start, {"down", "up inside"}},
        {"long press", 0.31, start, {"down", "cancel", "press began", "press ended"}},
        {"long press then a move", 0.31, {135, 130}, {"down", "cancel", "press began", "press changed", "press ended"}},
        {"moved away first", 0.0, {150, 130}, {"down", "up inside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->clear();
        window->injectTouch(0, UITouchPhase::Began, start);
        // A hold of 0 puts the move before the wait, a longer one puts it after, when the press
        // has already begun and the move is reported as a change.
        if (c.moveTo != start && c.hold == 0) window->injectTouch(0, UITouchPhase::Moved, c.moveTo);
        step(c.hold);
        if (c.moveTo != start && c.hold > 0) window->injectTouch(0, UITouchPhase::Moved, c.moveTo);
        window->injectTouch(0, UITouchPhase::Ended, c.moveTo);
        step(0.5);  // nothing fires later
        EXPECT_EQ(calls->calls(), c.calls);
        // The recogniser must be back at its starting state, because the next case uses the same
        // one.
        EXPECT_EQ(press->state(), UIGestureRecognizerState::Possible);
        step(1);
    }
}

TEST_F(Gestures, TapRecogniserTakesTheTapFromItsView) {
    auto tap = std::make_shared<UITapGestureRecognizer>(calls, "_tapped:", [c = calls.get()](UIGestureRecognizer& g) {
        // The view here is the window, so the point is in window coordinates: the lift at (112,
        // 120), not (12, 20) as the control would see it.
        CGPoint p = g.locationInView(g.view());
        c->record("tap at " + NSStringFromCGPoint(p));
    });
    window->addGestureRecognizer(tap);  // on an ancestor of the control
    window->injectTouch(0, UITouchPhase::Began, {110, 120});
    window->injectTouch(0, UITouchPhase::Ended, {112, 120});
    // A drift of 2 points still counts as a tap, and the control gets "cancel" in place of "up
    // inside".
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"down", "cancel", "tap at {112, 120}"}));

    calls->clear();
    step(1);
    window->injectTouch(0, UITouchPhase::Began, {110, 120});
    // 30 points is too far for a tap, yet x 140 is still within the control, which keeps its touch
    // to the end.
    window->injectTouch(0, UITouchPhase::Moved, {140, 120});
    window->injectTouch(0, UITouchPhase::Ended, {140, 120});
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"down", "up inside"}));

    calls->clear();
    step(1);
    tap->setEnabled(false);
    window->injectTouch(0, UITouchPhase::Began, {110, 120});
    window->injectTouch(0, UITouchPhase::Ended, {110, 120});
    EXPECT_EQ(calls->calls(), (std::vector<std::string>{"down", "up inside"}));
    // The local pointer keeps the recogniser alive past its removal, so its view can still be
    // asked for.
    window->removeGestureRecognizer(tap.get());
    EXPECT_EQ(tap->view(), nullptr);
}

}  // namespace
}  // namespace mv

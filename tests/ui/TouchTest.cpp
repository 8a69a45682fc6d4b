/*
 * Checks how a window hands touches to its views: which view gets each phase, in whose
 * coordinates, with what tap count, and what exclusive touch or ignored events keep out. The
 * fixture puts two recording views side by side in a key window. TouchInjector feeds touches to
 * that window, the views turn each callback into a line of text in one shared recorder, and the
 * tests compare those lines in order. Time passes only through step, which decides whether a later
 * touch counts as a further tap.
 */
#include "platform/ui/view/Window.h"
#include "platform/ui/view/Application.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

class TrackingView : public UIView {
public:
    TrackingView(CGRect frame, std::string name, CallRecorder& recorder)
        : UIView(frame), name_(std::move(name)), recorder_(recorder) {}
    void touchesBegan(const TouchSet& touches, UIEvent*) override { log("began", touches); }
    void touchesMoved(const TouchSet& touches, UIEvent*) override { log("moved", touches); }
    void touchesEnded(const TouchSet& touches, UIEvent*) override { log("ended", touches); }
    void touchesCancelled(const TouchSet& touches, UIEvent*) override { log("cancelled", touches); }

private:
    // Writes a line such as "b began {50, 50} taps 1". The point is in this view's own
    // coordinates, so window point {150, 50} reads {50, 50} in b, whose origin is at x 100. Just
    // the first touch of the set is written, and the set must hold at least one.
    void log(const char* phase, const TouchSet& touches) {
        const UITouch& t = **touches.begin();
        CGPoint p = t.locationInView(this);
        recorder_.record(name_ + " " + phase + " " + NSStringFromCGPoint(p) + " taps " + std::to_string(t.tapCount()));
    }
    std::string name_;
    CallRecorder& recorder_;
};

class Touches : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        a = std::make_shared<TrackingView>(CGRectMake(0, 0, 100, 100), "a", recorder);
        b = std::make_shared<TrackingView>(CGRectMake(100, 0, 100, 100), "b", recorder);
        window->addSubview(a);
        window->addSubview(b);
    }
    // Declared before the views, so it is destroyed after them; they hold a reference to it.
    CallRecorder recorder;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TrackingView> a, b;
};

TEST_F(Touches, ATouchStaysWithTheViewItBeganOn) {
    TouchInjector fingers(*window);
    fingers.down({50, 50});
    // This point lies over b, yet a gets the move and reports an x beyond its own width of 100.
    fingers.move({150, 50});
    fingers.up({160, 60});
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"a began {50, 50} taps 1", "a moved {150, 50} taps 1",
                                                           "a ended {160, 60} taps 1"}));
    recorder.clear();
    step(1);
    fingers.down({150, 50});
    fingers.cancel();
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"b began {50, 50} taps 1", "b cancelled {50, 50} taps 1"}));
}

TEST_F(Touches, QuickSecondTapCountsTwoAndASlowOneCountsOne) {
    TouchInjector fingers(*window);
    fingers.tap({10, 10});
    step(0.2);
    fingers.tap({12, 10});
    step(1);
    fingers.tap({12, 10});
    // Each tap leaves two lines, began and ended, so index 3 is the end of the second tap and
    // index 5 the end of the third.
    EXPECT_EQ(recorder.calls()[3], "a ended {12, 10} taps 2");
    EXPECT_EQ(recorder.calls()[5], "a ended {12, 10} taps 1");
}

TEST_F(Touches, ExclusiveTouchKeepsOtherTouchesOut) {
    a->setExclusiveTouch(true);
    TouchInjector fingers(*window);
    fingers.down({50, 50}, 0);
    fingers.down({150, 50}, 1);  // b gets nothing while a tracks
    fingers.up({50, 50}, 0);
    fingers.up({150, 50}, 1);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"a began {50, 50} taps 1", "a ended {50, 50} taps 1"}));
    recorder.clear();
    fingers.down({150, 50}, 1);
    fingers.down({50, 50}, 0);  // nor does a start while b tracks
    fingers.up({150, 50}, 1);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"b began {50, 50} taps 1", "b ended {50, 50} taps 1"}));
}

TEST_F(Touches, UnhandledTouchesGoUpTheResponderChain) {
    // A plain view that handles no touches. The tap at {15, 15} hits it and goes on to a, which
    // reports the point in its own coordinates, not the child's.
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 20, 20));
    a->addSubview(child);
    TouchInjector fingers(*window);
    fingers.tap({15, 15});
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"a began {15, 15} taps 1", "a ended {15, 15} taps 1"}));
    // The event lists the touch and the view it belongs to.
    EXPECT_EQ(window->currentEvent().touchesForView(child.get()).size(), 1u);
}

// Ignoring is counted: touches come again only after as many ends as begins; a finger already
// down runs to its end.
TEST_F(Touches, IgnoringInteractionEventsIsCountedAndLetsATouchInProgressEnd) {
    UIApplication& app = UIApplication::sharedApplication();
    TouchInjector fingers(*window);
    fingers.down({50, 50});
    app.beginIgnoringInteractionEvents();
    app.beginIgnoringInteractionEvents();
    fingers.up({50, 50});
    step(1);
    fingers.tap({150, 50});
    app.endIgnoringInteractionEvents();
    // One end against two begins still ignores, so the tap on the next line leaves no record.
    EXPECT_TRUE(app.isIgnoringInteractionEvents());
    fingers.tap({150, 50});
    app.endIgnoringInteractionEvents();
    app.endIgnoringInteractionEvents();  // one end too many changes nothing
    EXPECT_FALSE(app.isIgnoringInteractionEvents());
    step(1);
    fingers.tap({150, 50});
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"a began {50, 50} taps 1", "a ended {50, 50} taps 1",
                                                           "b began {50, 50} taps 1", "b ended {50, 50} taps 1"}));
}

}  // namespace
}  // namespace mv

/*
 * Checks view animations against a clock the tests move by hand. A change made in an animation
 * block reaches the view at once, while the layer's presentation travels from the old value to the
 * new one as step moves time on. Completion handlers write to the recorder whether the animation
 * finished, so the tests can check when they run and in which order.
 */
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::UITest;

class ViewAnimations : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
        window->addSubview(view);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> view;
    CallRecorder recorder;
};

TEST_F(ViewAnimations, TheModelChangesAtOnceAndThePresentationMovesOnTheClock) {
    UIView::animateWithDuration(0.5, 0, UIViewAnimationOptionCurveLinear, [&] { view->setCenter({250, 50}); },
                                [&](bool finished) { recorder.record(finished ? "done YES" : "done NO"); });
    EXPECT_EQ(view->center(), CGPointMake(250, 50));
    // The view starts at {0, 0, 100, 100}, so its old center is {50, 50}, and that is still what
    // shows.
    EXPECT_EQ(view->layer()->presentation().position, CGPointMake(50, 50));
    step(0.25);
    // Half of the 0.5 s has passed on a linear curve: 50 + (250 - 50) * 0.5 = 150.
    EXPECT_EQ(view->layer()->presentation().position, CGPointMake(150, 50));
    EXPECT_TRUE(recorder.calls().empty());
    step(0.25);
    EXPECT_EQ(view->layer()->presentation().position, CGPointMake(250, 50));
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"done YES"});
}

TEST_F(ViewAnimations, ZeroDurationAndEmptyBlocksCompleteOnTheNextTurn) {
    // With no duration the new value shows at once, but the completion still waits for the next
    // turn. So does that of the empty block below, which has nothing to animate and does not wait
    // out its 0.3 s.
    UIView::animateWithDuration(0, [&] { view->setAlpha(0.5f); }, [&](bool f) { recorder.record(f ? "zero YES" : "zero NO"); });
    UIView::animateWithDuration(0.3, [] {}, [&](bool f) { recorder.record(f ? "empty YES" : "empty NO"); });
    EXPECT_FLOAT_EQ(view->layer()->presentation().opacity, 0.5f);
    EXPECT_TRUE(recorder.calls().empty());
    turn();
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"zero YES", "empty YES"}));
}

TEST_F(ViewAnimations, InterruptedAnimationCompletesWithFinishedNo) {
    UIView::animateWithDuration(0.4, [&] { view->setAlpha(0); }, [&](bool f) { recorder.record(f ? "first YES" : "first NO"); });
    step(0.1);
    UIView::animateWithDuration(0.4, 0, UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionCurveLinear,
                                [&] { view->setAlpha(1); }, [&](bool f) { recorder.record(f ? "second YES" : "second NO"); });
    // A quarter of the way from 1 to 0 would be 0.75 on a linear curve. The first animation names
    // no curve, so a range is checked.
    float shown = view->layer()->presentation().opacity;
    EXPECT_GT(shown, 0.5f);  // begins where the first one had got to
    EXPECT_LT(shown, 1.0f);
    turn();
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"first NO"});
    step(0.4);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"first NO", "second YES"}));
}

TEST_F(ViewAnimations, CompletionsChainAndDelaysHoldTheOldValue) {
    UIView::animateWithDuration(0.4, [&] { view->setCenter({50, 150}); }, [&](bool) {
        recorder.record("first");
        // Started from the first completion, with a delay of 0.1 s before its 0.4 s run. It ends
        // 0.5 s after the first one, which the steps of 0.05 and 0.45 below add up to.
        UIView::animateWithDuration(0.4, 0.1, 0, [&] { view->setCenter({150, 150}); }, [&](bool) { recorder.record("second"); });
    });
    step(0.4);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"first"});
    step(0.05);
    EXPECT_EQ(view->layer()->presentation().position, CGPointMake(50, 150));  // in the delay
    step(0.45);
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(view->layer()->presentation().position, CGPointMake(150, 150));
}

TEST_F(ViewAnimations, BeginCommitFormAndDisabledAnimations) {
    UIView::beginAnimations("fade");
    UIView::setAnimationDuration(0.3);
    UIView::setAnimationDidStopHandler([&](const std::string& id, bool finished) {
        recorder.record(id + (finished ? " YES" : " NO"));
    });
    view->setAlpha(0);
    UIView::commitAnimations();
    step(0.3);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"fade YES"});

    // The switch belongs to no single view, so it has to be turned on again before anything else
    // can animate.
    UIView::setAnimationsEnabled(false);
    UIView::animateWithDuration(0.3, [&] { view->setAlpha(1); });
    UIView::setAnimationsEnabled(true);
    EXPECT_FALSE(view->layer()->hasAnimations());
    // Outside a block a view's change is immediate.
    view->setCenter({1, 1});
    // Animations are enabled again here, so it is the lack of a block, not the switch, that makes
    // this change immediate.
    EXPECT_FALSE(view->layer()->hasAnimations());
}

// Keeps its child as wide as itself on each layout pass. The child is only a member at first; the
// test has to add it as a subview.
class LaidOut : public UIView {
public:
    using UIView::UIView;
    std::shared_ptr<UIView> child = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    void layoutSubviews() override { child->setFrame(CGRectMake(0, 0, bounds().size.width, 10)); }
};

TEST_F(ViewAnimations, LayoutInsideABlockAnimatesWithIt) {
    auto parent = std::make_shared<LaidOut>(CGRectMake(0, 0, 100, 100));
    parent->addSubview(parent->child);
    window->addSubview(parent);
    // Brings the child from 10 to 100 points wide before the block, so that its animation starts
    // from 100.
    parent->layoutIfNeeded();
    UIView::animateWithDuration(0.5, 0, UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionCurveLinear,
                                [&] { parent->setFrame(CGRectMake(0, 0, 200, 100)); }, nullptr);
    EXPECT_EQ(parent->child->frame().size.width, 200);
    step(0.25);
    // Halfway from 100 to 200. The child moves with its parent because its frame was set by a
    // layout pass inside the block.
    EXPECT_NEAR(parent->child->layer()->presentation().bounds.size.width, 150, 0.01);
}

}  // namespace
}  // namespace mv

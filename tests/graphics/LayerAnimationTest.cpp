/*
 * Checks the timing of layer animations without real waiting. The fixture puts a stepped clock in
 * place of the current one, and a test adds an animation, moves the clock and lets the main run
 * loop turn before it looks at the result. Each check compares the layer's model values, its
 * presentation at the clock's time, or the log of delegate messages. Those messages and the
 * transaction completions arrive in run loop turns, so a test must turn the loop before it expects
 * them.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv {
namespace {

// Logs delegate messages in order of arrival. A stop entry carries the finished flag and the
// animation's "ac_info" value, which tells animations apart. Where no value was set the entry ends
// in a bare colon, as in "stop:NO:".
class Recorder : public CAAnimationDelegate {
public:
    void animationDidStart(CAAnimation&) override { calls.push_back("start"); }
    void animationDidStop(CAAnimation& animation, bool finished) override {
        calls.push_back(std::string(finished ? "stop:YES" : "stop:NO") + ":" + animation.valueForKey("ac_info").toString());
    }
    std::vector<std::string> calls;
};

class LayerAnimation : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(clock); }
    // Takes this fixture's clock out again, so that it doesn't stay current after the test.
    void TearDown() override { Clock::setCurrent(nullptr); }
    void step(double s) {
        clock->advance(s);
        turn();
    }
    void turn() {
        // Several passes, so that work queued by one pass can run in a following one. The deadline
        // is the clock's present time, so the loop isn't asked to wait for anything later.
        for (int i = 0; i < 5; ++i) RunLoop::main().runOnceBeforeDate(clock->now());
    }

    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>(Date{500});
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::shared_ptr<CALayer> layer = CALayer::layer();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(LayerAnimation, BasicAnimationShowsItsCourseButLeavesTheModel) {
    layer->setPosition({100, 100});
    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->fromValue = CGPoint{0, 0};
    move->toValue = CGPoint{100, 200};
    move->duration = 0.5;
    move->delegate = recorder;
    move->setValue("ac_info", "move");
    layer->addAnimation(move, "move");
    EXPECT_EQ(layer->position(), (CGPoint{100, 100}));
    // Half of the 0.5 s has passed, so the position is midway from (0, 0) to (100, 200), at (50,
    // 100).
    step(0.25);
    EXPECT_EQ(layer->presentation().position, (CGPoint{50, 100}));
    step(0.25);
    // The finished animation is gone from the layer, so the presentation falls back to the model's
    // (100, 100) and not to toValue.
    EXPECT_EQ(layer->presentation().position, (CGPoint{100, 100}));
    EXPECT_EQ(layer->animationForKey("move"), nullptr);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop:YES:move"}));
}

TEST_F(LayerAnimation, RemovalStopsOnceWithFinishedNoInALaterTurn) {
    auto spin = CABasicAnimation::animationWithKeyPath("opacity");
    spin->fromValue = 0.0;
    spin->toValue = 1.0;
    spin->duration = 0.1;
    spin->repeatCount = 1e10f;  // practically endless
    spin->delegate = recorder;
    layer->addAnimation(spin, "wiggleForever");
    // 1000 s are about 10,000 rounds of 0.1 s, far below the repeat count, so the animation must
    // still be attached.
    step(1000);
    EXPECT_NE(layer->animationForKey("wiggleForever"), nullptr);
    layer->removeAnimationForKey("wiggleForever");
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start"}));
    turn();
    // The key is already free, so this second removal must not add another stop.
    layer->removeAnimationForKey("wiggleForever");
    turn();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop:NO:"}));
    EXPECT_FLOAT_EQ(layer->presentation().opacity, 1);
}

TEST_F(LayerAnimation, FillForwardsKeepsTheEndStateUntilRemoved) {
    auto grow = CABasicAnimation::animationWithKeyPath("transform");
    // Without a fromValue, only the end of the course is given here.
    grow->toValue = CATransform3DMakeScale(2, 2, 1);
    grow->duration = 0.2;
    grow->fillMode = CAFillMode::Forwards;
    grow->removedOnCompletion = false;
    grow->delegate = recorder;
    layer->addAnimation(grow, "grow");
    // 0.3 s is past the 0.2 s duration. The delegate hears of the end at that time, although the
    // animation stays attached and holds its last value.
    step(0.3);
    EXPECT_EQ(layer->presentation().transform, CATransform3DMakeScale(2, 2, 1));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop:YES:"}));
    layer->removeAnimationForKey("grow");
    turn();
    EXPECT_EQ(layer->presentation().transform, CATransform3DIdentity);
    EXPECT_EQ(recorder->calls.size(), 2u);  // told once only
}

TEST_F(LayerAnimation, AutoreversingAnimationReturnsAndAddingUnderAKeyReplaces) {
    auto jump = CABasicAnimation::animationWithKeyPath("opacity");
    jump->fromValue = 1.0;
    jump->toValue = 0.0;
    jump->duration = 0.12;
    jump->autoreverses = true;
    jump->delegate = recorder;
    jump->setValue("ac_info", "first");
    layer->addAnimation(jump, "jump");
    step(0.12);
    // The way out ends at 0.12 s with opacity 0. Another 0.06 s is half of the way back, hence
    // 0.5.
    EXPECT_NEAR(layer->presentation().opacity, 0, 1e-5);
    step(0.06);
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-5);
    // The same object is changed and added again. The first run must still report "first", so the
    // layer can't be reading the value from this object.
    jump->setValue("ac_info", "second");
    layer->addAnimation(jump, "jump");
    turn();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "start", "stop:NO:first"}));
    // One full run is 0.12 s out and 0.12 s back.
    step(0.24);
    EXPECT_EQ(recorder->calls.back(), "stop:YES:second");
}

TEST_F(LayerAnimation, KeyframeAlongAPathAndGroupsWithTheirDelegate) {
    QPainterPath arc;
    arc.moveTo(0, 0);
    arc.quadTo(100, -100, 200, 0);
    auto fly = CAKeyframeAnimation::animationWithKeyPath("position");
    fly->path = arc;
    auto shrink = CABasicAnimation::animationWithKeyPath("transform");
    shrink->toValue = CATransform3DMakeScale(0.3f, 0.3f, 1);
    auto group = CAAnimationGroup::animation();
    // Neither child sets a duration, and both are expected to run over the group's 0.5 s. Only the
    // group has a delegate, so there is one start and one stop.
    group->animations = {fly, shrink};
    group->duration = 0.5;
    group->fillMode = CAFillMode::Forwards;
    group->removedOnCompletion = false;
    group->delegate = recorder;
    group->setValue("ac_info", "doitanim");
    layer->addAnimation(group, "doitanim");
    step(0.25);
    LayerState half = layer->presentation();
    EXPECT_NEAR(half.position.x, 100, 0.5);
    EXPECT_NEAR(half.position.y, -50, 0.5);  // the apex of the quadratic curve
    // Halfway from scale 1 to 0.3: 1 - 0.7 / 2 = 0.65.
    EXPECT_NEAR(half.transform.m11, 0.65f, 1e-3);
    step(0.25);
    EXPECT_NEAR(layer->presentation().position.x, 200, 0.01);
    EXPECT_NEAR(layer->presentation().transform.m11, 0.3f, 1e-5);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start", "stop:YES:doitanim"}));
}

TEST_F(LayerAnimation, ImplicitAnimationsUnlessATransactionDisablesThem) {
    // The layer has to be in a tree, or the opacity change below would take effect without an
    // animation.
    root->addSublayer(layer);
    layer->setOpacity(0);
    EXPECT_FLOAT_EQ(layer->opacity(), 0);
    EXPECT_FLOAT_EQ(layer->presentation().opacity, 1);
    // Half the opacity is gone after 0.125 s and the rest after 0.25 s, the duration when no
    // transaction sets one.
    step(0.125);
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-5);
    step(0.125);
    EXPECT_FLOAT_EQ(layer->presentation().opacity, 0);

    bool completed = false;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    CATransaction::setCompletionBlock([&] { completed = true; });
    layer->setOpacity(1);
    CATransaction::commit();
    EXPECT_FLOAT_EQ(layer->presentation().opacity, 1);
    EXPECT_FALSE(completed);  // in a later turn, not inside commit
    turn();
    EXPECT_TRUE(completed);

    // A layer outside any tree changes at once.
    auto lone = CALayer::layer();
    lone->setOpacity(0.5f);
    EXPECT_FALSE(lone->hasAnimations());
}

TEST_F(LayerAnimation, TransactionCompletionWaitsForItsAnimations) {
    root->addSublayer(layer);
    std::vector<std::string> order;
    CATransaction::begin();
    // Sets the length of the implicit position animation. The completion is held back at 0.05 s
    // and runs once 0.1 s is reached.
    CATransaction::setAnimationDuration(0.1);
    CATransaction::setCompletionBlock([&] { order.push_back("done"); });
    layer->setPosition({10, 10});
    CATransaction::commit();
    step(0.05);
    EXPECT_TRUE(order.empty());
    step(0.05);
    EXPECT_EQ(order, std::vector<std::string>{"done"});
}

}  // namespace
}  // namespace mv

/*
 * Checks the flip between two views by stepping a test clock and reading colours out of rendered
 * pictures. Each test swaps a red view for a blue one inside a black container, so what is drawn
 * can be told apart from what the view tree already says. Both the single call and the
 * begin/commit block are exercised, together with the moment their callbacks run.
 */
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::pixelAt;

// Two coloured faces in a dark container: what the flip shows is told by the colours it leaves.
class ViewTransitions : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->setBackgroundColor(UIColor::blackColor());
        container->setBackgroundColor(UIColor::blackColor());
        front->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
        back->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
        window->addSubview(container);
        container->addSubview(front);
    }
    // Lets the layout passes asked for run before the next test's clock.
    void TearDown() override {
        step(1);
        window.reset();
        turn();
        UITest::TearDown();
    }
    QImage picture() { return window->renderImage(1); }
    // The picture is rendered at scale 1, so the same 1 goes to pixelAt and points equal pixels.
    // The tolerance of 40 allows for small colour differences in drawing.
    static bool is(const QImage& image, CGPoint p, QColor colour) { return test::near(pixelAt(image, p, 1), colour, 40); }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> container = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    std::shared_ptr<UIView> front = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    std::shared_ptr<UIView> back = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    CallRecorder recorder;
};

TEST_F(ViewTransitions, TheTreeChangesAtOnceAndThePicturesTurnOnTheClock) {
    // Counted before the flip and compared at the end: one view leaves and one enters, so an
    // unequal count would mean the flip left a layer of its own behind.
    const size_t layers = container->layer()->sublayers().size();
    UIView::transitionFromView(front, back, 0.5,
                               UIViewAnimationOptionTransitionFlipFromLeft | UIViewAnimationOptionLayoutSubviews,
                               [&](bool finished) { recorder.record(finished ? "done YES" : "done NO"); });
    EXPECT_EQ(front->superview(), nullptr);
    EXPECT_EQ(back->superview(), container.get());
    EXPECT_EQ(container->subviews().size(), 1u);

    // A quarter in: the old picture, turned, leaves the container's edges dark; the new view
    // itself is not seen yet.
    step(0.15);
    // The clock stands at 0.15 of 0.5 s, 30 % of the way and short of the half turn at 0.25 s. The
    // next step reaches 0.35 s, or 70 %, and the last one 0.55 s, past the end.
    QImage image = picture();
    EXPECT_TRUE(is(image, {160, 200}, Qt::red));
    EXPECT_TRUE(is(image, {2, 200}, Qt::black) || is(image, {317, 200}, Qt::black));
    EXPECT_FALSE(is(image, {160, 200}, Qt::blue));
    // Past the half turn: the new picture, still turned.
    step(0.2);
    image = picture();
    EXPECT_TRUE(is(image, {160, 200}, Qt::blue));
    EXPECT_TRUE(is(image, {2, 200}, Qt::black) || is(image, {317, 200}, Qt::black));
    EXPECT_TRUE(recorder.calls().empty());

    step(0.2);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"done YES"});
    image = picture();
    for (CGPoint p : {CGPointMake(2, 200), CGPointMake(160, 200), CGPointMake(317, 200)}) EXPECT_TRUE(is(image, p, Qt::blue));
    EXPECT_EQ(container->layer()->sublayers().size(), layers);
}

TEST_F(ViewTransitions, TheBlockFormFlipsTheViewAndCallsItsHandlerAtTheEnd) {
    UIView::beginAnimations("flip");
    UIView::setAnimationDuration(0.5);
    // The transition is named for the container, and the views are swapped between begin and
    // commit, so the swap is what the flip shows.
    UIView::setAnimationTransition(UIViewAnimationTransition::FlipFromRight, *container, true);
    UIView::setAnimationDidStopHandler([&](const std::string& id, bool finished) { recorder.record(id + (finished ? " YES" : " NO")); });
    front->removeFromSuperview();
    container->addSubview(back);
    UIView::commitAnimations();
    EXPECT_EQ(back->superview(), container.get());

    // The checks fall at 0.1, 0.4 and 0.6 s of a 0.5 s flip: before the half turn, after it, and
    // past the end.
    step(0.1);
    EXPECT_TRUE(is(picture(), {160, 200}, Qt::red));
    step(0.3);
    EXPECT_TRUE(is(picture(), {160, 200}, Qt::blue));
    EXPECT_TRUE(recorder.calls().empty());
    step(0.2);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"flip YES"});
    // Only the container's layer may remain in the window once the flip is over.
    EXPECT_EQ(window->layer()->sublayers().size(), 1u);
}

TEST_F(ViewTransitions, WithoutDurationTheCompletionStillRunsLater) {
    UIView::transitionFromView(front, back, 0, UIViewAnimationOptionTransitionFlipFromRight,
                               [&](bool finished) { recorder.record(finished ? "done YES" : "done NO"); });
    // Even with nothing to animate, the completion must not run inside the call itself; the next
    // turn delivers it.
    EXPECT_TRUE(recorder.calls().empty());
    turn();
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"done YES"});
    EXPECT_TRUE(is(picture(), {160, 200}, Qt::blue));
}

}  // namespace
}  // namespace mv

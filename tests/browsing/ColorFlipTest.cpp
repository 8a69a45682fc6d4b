/*
 * Runs the animation that grows a colour chip in the centre of a 320 by 400 view and checks its
 * geometry, its end callback and the final picture. The fixture puts the view in a black window
 * with a green colour; a test then starts the show and moves time on with step. The callback needs
 * both a delegate and a function, and gets back the view and the context pointer it was started
 * with.
 */
#include "browsing/MVColorFlipAnimationView.h"

#include "ChipFixtures.h"
#include "UITestSupport.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;

class ColorFlip : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->setBackgroundColor(UIColor::blackColor());
        window->addSubview(flip);
        flip->color = test::makeColour(20, 160, 60);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MVColorFlipAnimationView> flip =
        std::make_shared<MVColorFlipAnimationView>(CGRectMake(0, 0, 320, 400));
    CallRecorder recorder;
    // Just the address matters: the callback compares it with the pointer it receives.
    int context = 7;
};

TEST_F(ColorFlip, TheChipGrowsInTheCentreAndTheEndIsToldAfterHalfASecond) {
    EXPECT_EQ(flip->page, NSNotFound);
    EXPECT_EQ(flip->focusView()->superview(), flip->transitionView().get());
    auto delegate = std::make_shared<int>(0);
    flip->showWithDelegate(delegate, [&](MVColorFlipAnimationView& view, void* ctx) {
        recorder.record(&view == flip.get() && ctx == &context ? "ended" : "wrong arguments");
    }, &context);

    // The height is 400 less 15 above and below, so 370. The width is two thirds of that, 246.67,
    // and centring it leaves (320 - 246.67) / 2 = 36.67 on the left.
    CGRect r = flip->destinationFrame();
    EXPECT_NEAR(r.origin.x, 36.67, 0.01);
    EXPECT_NEAR(r.origin.y, 15, 0.01);
    EXPECT_NEAR(r.size.width, 246.67, 0.01);
    EXPECT_NEAR(r.size.height, 370, 0.01);
    EXPECT_EQ(flip->focusView()->superview(), nullptr);
    EXPECT_EQ(flip->colorImageView()->superview(), flip->transitionView().get());
    EXPECT_EQ(flip->colorView()->edgeInset.left, 6);

    // At 0.3 seconds the end is still ahead; another 0.25 brings the total to 0.55, just past the
    // half second.
    step(0.3);
    EXPECT_TRUE(recorder.calls().empty());
    step(0.25);
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"ended"});
    // The chip's picture stands where it ended.
    EXPECT_TRUE(test::near(test::pixelAt(window->renderImage(1), {160, 200}, 1), QColor(20, 160, 60), 12));
}

TEST_F(ColorFlip, ADelegateWithoutTheEndMessageIsNotCalled) {
    // First a delegate without a function, then a function without a delegate: neither may record
    // a call.
    flip->showWithDelegate(std::make_shared<int>(0), nullptr, &context);
    step(1);
    flip->showWithDelegate(nullptr, [&](MVColorFlipAnimationView&, void*) { recorder.record("ended"); }, nullptr);
    step(1);
    EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace mv

/*
 * Sends touches through a window to a dimming view and reads the alpha of its overlay after each
 * one. Points are in window coordinates: the item covers 10 to 110 on both axes, so (60, 60) hits
 * it and (300, 300) misses.
 */
#include "shell/WEDimmingView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

class ShellControls : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<UIWindow> window;
};

TEST_F(ShellControls, DimmingViewsDarkenWhileTouched) {
    auto item = std::make_shared<WEDimmingView>(CGRectMake(10, 10, 100, 100),
                                                [](CGRect frame) { return std::make_shared<UIView>(frame); });
    window->addSubview(item);
    EXPECT_EQ(item->view()->frame(), CGRectMake(0, 0, 100, 100));
    // The overlay has to be the last subview, as later subviews draw over earlier ones.
    EXPECT_EQ(item->subviews().back(), item->dimmingView());
    TouchInjector finger(*window);
    struct Step {
        UITouchPhase phase;
        CGPoint at;
        float alpha;
    } steps[] = {
        {UITouchPhase::Began, {50, 50}, 0.3f},
        {UITouchPhase::Moved, {300, 300}, 0},  // dragged far outside
        {UITouchPhase::Moved, {60, 60}, 0.3f},  // and back in
        {UITouchPhase::Ended, {60, 60}, 0},
        {UITouchPhase::Began, {50, 50}, 0.3f},
        {UITouchPhase::Cancelled, {50, 50}, 0},
    };
    // The steps depend on their order: a Moved step continues the touch that the last Began step
    // opened.
    for (const auto& s : steps) {
        window->injectTouch(0, s.phase, s.at);
        EXPECT_FLOAT_EQ(item->dimmingView()->alpha(), s.alpha) << int(s.phase);
    }
}

}  // namespace
}  // namespace mv

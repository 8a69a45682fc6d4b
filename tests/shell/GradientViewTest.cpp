/*
 * Reads a gradient view's colours back, samples its top and bottom pixel rows, and steps time
 * through a shorthand animation to see it end by 0.2 seconds.
 */
#include "shell/OBGradientView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

class GradientView : public test::UITest {};

TEST_F(GradientView, ColoursRoundTripAndDrawTopToBottom) {
    auto view = std::make_shared<OBGradientView>(CGRectMake(0, 0, 10, 100));
    EXPECT_FALSE(view->colors());
    auto top = UIColor::colorWithWhite(0.5f, 1), bottom = UIColor::colorWithWhite(0.15f, 1);
    view->setColors({top, bottom});
    auto back = view->colors();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_TRUE((*back)[0]->isEqual(*top));
    EXPECT_TRUE((*back)[1]->isEqual(*bottom));
    QImage shown = test::renderView(*view, 1);
    // White 0.5 is about 127 of 255 and 0.15 about 38; the tolerance covers rounding and sampling
    // just inside the ends.
    EXPECT_NEAR(test::pixelAt(shown, {5, 0}, 1).red(), 127, 3);
    EXPECT_NEAR(test::pixelAt(shown, {5, 99}, 1).red(), 39, 3);
}

TEST_F(GradientView, ShorthandAnimationsLastAFifthOfASecond) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    animate([&] { view->setAlpha(0); });
    step(0.1);
    // The model alpha is already 0; only the presentation value is still on its way.
    EXPECT_GT(view->layer()->presentation().opacity, 0);
    step(0.1);
    EXPECT_FALSE(view->layer()->hasAnimations());
}

}  // namespace
}  // namespace mv

/*
 * Checks the gradient that a simple navigation bar lays over its background, first by its
 * properties and then by rendered pixels. The gradient is found by its tag, keeps one point clear
 * at the top and bottom, and follows the bar's size. The pixel test renders the same bar with the
 * gradient shown and hidden, so the bar's own background need not be known. Layout passes keep the
 * gradient behind the bar items.
 */
#include "shell/OBGradientView.h"
#include "shell/UISimpleNavigationBar.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::pixelAt;
using test::renderView;

class SimpleNavigationBar : public test::UITest {};

TEST_F(SimpleNavigationBar, AGradientOnePointInFromTheEdgesFollowsTheBarsSize) {
    EXPECT_EQ(kSimpleNavigationBarGradientTag, 0x62637669);
    auto bar = std::make_shared<UISimpleNavigationBar>(CGRectMake(0, 0, 320, 44));
    auto* gradient = dynamic_cast<OBGradientView*>(bar->viewWithTag(kSimpleNavigationBarGradientTag));
    ASSERT_TRUE(gradient);
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_EQ(bar->barStyle(), UIBarStyle::Default);
    // One point is left free above and below, so the height is 44 - 2 = 42. The width is the bar's
    // own. After the resize to a height of 60 it is 58.
    EXPECT_EQ(gradient->frame(), CGRectMake(0, 1, 320, 42));
    // The gradient covers almost the whole bar, so it must let touches through to what lies
    // beneath.
    EXPECT_FALSE(gradient->isUserInteractionEnabled());
    EXPECT_FALSE(gradient->isOpaque());
    EXPECT_FLOAT_EQ(gradient->alpha(), 0.4f);
    auto colours = gradient->colors();
    ASSERT_TRUE(colours && colours->size() == 2);
    EXPECT_TRUE((*colours)[0]->isEqual(*UIColor::colorWithWhite(0.15f, 1)));
    EXPECT_TRUE((*colours)[1]->isEqual(*UIColor::colorWithWhite(0.5f, 1)));
    bar->setFrame(CGRectMake(0, 0, 480, 60));
    EXPECT_EQ(gradient->frame(), CGRectMake(0, 1, 480, 58));

    // The simple navigation controller's bar is one of these.
    auto navigation = std::make_shared<UISimpleNavigationController>(std::make_shared<UIViewController>());
    auto* own = dynamic_cast<UISimpleNavigationBar*>(navigation->navigationBar().get());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->viewWithTag(kSimpleNavigationBarGradientTag)->frame(), CGRectMake(0, 1, 320, 42));
}

TEST_F(SimpleNavigationBar, TheGradientDarkensTheTopAndStaysBehindTheItems) {
    auto bar = std::make_shared<UISimpleNavigationBar>(CGRectMake(0, 0, 320, 44));
    UIView* gradient = bar->viewWithTag(kSimpleNavigationBarGradientTag);
    QImage with = renderView(*bar);
    // Hidden for the second picture only, then shown again, as the order checks below use the same
    // bar.
    gradient->setHidden(true);
    QImage without = renderView(*bar);
    gradient->setHidden(false);
    // Over the bar's own background at 40 %: white 0.15 at the top, 0.5 at the bottom.
    struct Probe {
        float y;
        float grey;  // the gradient's grey at that height
    };
    // The grey runs from 0.15 to 0.5 over 42 points from y = 1. At y = 3.25 that is 0.15 + 0.35 *
    // 2.25 / 42, about 0.169, and at 40.75 about 0.481.
    for (Probe p : {Probe{3.25f, 0.15f + 0.35f * 2.25f / 42}, Probe{40.75f, 0.15f + 0.35f * 39.75f / 42}}) {
        QColor below = pixelAt(without, {60, p.y}), shown = pixelAt(with, {60, p.y});
        float g = p.grey * 255;
        // Alpha 0.4 leaves 60 % of the background. The tolerance of 4 levels allows for rounding
        // and for sampling a whole pixel.
        EXPECT_NEAR(shown.red(), below.red() * 0.6 + g * 0.4, 4) << p.y;
        EXPECT_NEAR(shown.green(), below.green() * 0.6 + g * 0.4, 4) << p.y;
        EXPECT_NEAR(shown.blue(), below.blue() * 0.6 + g * 0.4, 4) << p.y;
    }
    EXPECT_LT(pixelAt(with, {60, 3.25f}).red(), pixelAt(without, {60, 3.25f}).red());
    // The orange outline, and the bar's own first row outside the gradient.
    QColor outline = pixelAt(with, {60, 1.25f});
    // Red above green above blue identifies an orange tint without fixing its exact shade.
    EXPECT_GT(outline.red(), outline.green());
    EXPECT_GT(outline.green(), outline.blue());
    EXPECT_EQ(pixelAt(with, {60, 0.25f}), pixelAt(without, {60, 0.25f}));

    // Items come above it; a layout pass sends it back behind whatever was put in front.
    auto item = std::make_shared<UINavigationItem>("Colours");
    item->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::Done));
    bar->pushNavigationItem(item, false);
    // Puts the gradient in the wrong place on purpose, so that the layout pass alone can account
    // for the corrected order.
    bar->bringSubviewToFront(gradient);
    EXPECT_EQ(bar->subviews().back().get(), gradient);
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->subviews().front().get(), gradient);
    EXPECT_EQ(item->rightBarButtonItem()->view()->superview(), bar.get());
}

}  // namespace
}  // namespace mv

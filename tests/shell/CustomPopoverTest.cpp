/*
 * Presents a custom popover, beside a plain one in the first test, then checks rendered pixels and
 * the shadow views inside its containers. Shadow hiding is set before presenting and seen
 * afterwards, whereas edge insets change the outer shadow's frame only through a separate
 * updateEdgeInsets call.
 */
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controllers/ViewController.h"
#include "shell/UICustomPopoverController.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

class CustomPopover : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
    }
    // The shadow image views of the outer and the inner container.
    static std::pair<UIView*, UIView*> shadows(const UIPopoverController& p) {
        // Relies on the shadow being the first subview of each container, and on the popover
        // having been presented. The raw pointers own nothing.
        return {p.popoverView()->outerContainer()->subviews().front().get(),
                p.popoverView()->innerContainer()->subviews().front().get()};
    }
    std::shared_ptr<UIWindow> window;
};

TEST_F(CustomPopover, LightBackgroundAndShadowsHiddenOnRequest) {
    UIPopoverController plain(std::make_shared<UIViewController>());
    UICustomPopoverController custom(std::make_shared<UIViewController>());
    // Both list entries need the same pointer type, hence the cast to the base class.
    for (UIPopoverController* p : {&plain, static_cast<UIPopoverController*>(&custom)}) {
        p->setPopoverContentSize({100, 100});
        p->presentPopoverFromRect(CGRectMake(100, 20, 10, 10), window.get(), UIPopoverArrowDirectionUp, false);
    }
    QImage plainImage = test::renderView(*plain.popoverView());
    QImage customImage = test::renderView(*custom.popoverView());
    EXPECT_EQ(plain.popoverView()->backgroundView()->backgroundStyle(), UIPopoverBackgroundView::kDefaultStyle);
    EXPECT_EQ(custom.popoverView()->backgroundView()->backgroundStyle(), UIPopoverBackgroundView::kAlternativeStyle);
    // Lightness runs from 0 to 255, so the bounds 80 and 200 leave a wide gap between the dark and
    // the light background.
    EXPECT_LT(test::pixelAt(plainImage, {4, 50}).lightness(), 80);
    EXPECT_GT(test::pixelAt(customImage, {4, 50}).lightness(), 200);
    auto [outer, inner] = shadows(custom);
    ASSERT_NE(dynamic_cast<UIImageView*>(outer), nullptr);
    ASSERT_NE(dynamic_cast<UIImageView*>(inner), nullptr);
    EXPECT_FALSE(outer->isHidden());  // hidesContentShadow is off
    custom.dismissPopoverAnimated(false);

    custom.setHidesContentShadow(true);
    // Capture has to start before presenting, since the dump is printed during that call.
    testing::internal::CaptureStdout();
    custom.presentPopoverFromRect(CGRectMake(100, 20, 10, 10), window.get(), UIPopoverArrowDirectionUp, false);
    std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("DUMP SUBVIEWS"), std::string::npos);
    // Fetched afresh, because the pointers from the first presentation may no longer be valid.
    std::tie(outer, inner) = shadows(custom);
    EXPECT_TRUE(outer->isHidden());
    EXPECT_TRUE(inner->isHidden());
    // Only the shadows are hidden; the content stays visible.
    EXPECT_FALSE(custom.contentViewController()->view()->isHidden());
}

TEST_F(CustomPopover, EdgeInsetsMoveTheOuterShadowOnlyWhenAsked) {
    UICustomPopoverController custom(std::make_shared<UIViewController>());
    custom.setContentEdgeInsets({1, 2, 3, 4});
    custom.setPopoverContentSize({100, 100});
    custom.presentPopoverFromRect(CGRectMake(100, 20, 10, 10), window.get(), UIPopoverArrowDirectionUp, false);
    UIView* outer = shadows(custom).first;
    EXPECT_EQ(outer->frame(), CGRectMake(0, 0, 100, 100));  // presenting does not apply them
    custom.updateEdgeInsets();
    // Insets are top 1, left 2, bottom 3, right 4: the origin becomes (2, 1), the width 100 - 2 -
    // 4 = 94 and the height 100 - 1 - 3 = 96.
    EXPECT_EQ(outer->frame(), CGRectMake(2, 1, 94, 96));
}

}  // namespace
}  // namespace mv

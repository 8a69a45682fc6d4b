/*
 * Checks where a popover's panel goes, what closes it and when it refuses to be shown. The fixture
 * gives each test a window, an empty content controller and a popover around it. Tests set the
 * content size first and then present from a rectangle or a bar button item, and the panel's frame
 * and arrow follow from the room around that anchor. Arrow directions say where the arrow points,
 * so "up" means the panel is below the anchor.
 */
#include "platform/foundation/Exception.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/alerts/PopoverController.h"
#include "platform/ui/controllers/ViewController.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

class Popovers : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        content = std::make_shared<UIViewController>();
        popover = std::make_unique<UIPopoverController>(content);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> content;
    // Declared last and so destroyed first, while the window and the content still exist.
    std::unique_ptr<UIPopoverController> popover;
};

TEST_F(Popovers, PanelGoesOnTheFirstPermittedSideWithRoom) {
    struct Case {
        CGRect from;
        CGSize content;
        // A set of direction bits, where the direction below is the single one chosen.
        unsigned permitted;
        UIPopoverArrowDirection direction;
        CGRect frame;
    };
    // The plate is 16 larger than the content each way, so 200 by 100 gives 216 by 116. In the
    // first case, centring on x 110 would put the left edge at 2, and it is moved to 10. In the
    // last, there are 230 points below the anchor (240 to 470) and 190 above (10 to 200), so the
    // panel goes below at height 230, its width cut to 300.
    const Case cases[] = {
        // Below, pushed in from the window's left edge.
        {CGRectMake(100, 50, 20, 20), {200, 100}, UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp,
         CGRectMake(10, 70, 216, 116)},
        // No room below: above.
        {CGRectMake(100, 440, 20, 20), {200, 100}, UIPopoverArrowDirectionAny, UIPopoverArrowDirectionDown,
         CGRectMake(10, 324, 216, 116)},
        // Only to the right of it.
        {CGRectMake(10, 200, 20, 20), {200, 100}, UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionLeft,
         CGRectMake(30, 152, 216, 116)},
        // Too tall for either side: the roomier one, shortened.
        {CGRectMake(0, 200, 320, 40), {300, 400}, UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown,
         UIPopoverArrowDirectionUp, CGRectMake(10, 240, 300, 230)},
    };
    for (const Case& c : cases) {
        popover->setPopoverContentSize(c.content);
        // The popover is still open from the case before, so this also checks that presenting
        // again moves it.
        popover->presentPopoverFromRect(c.from, window.get(), c.permitted, false);
        ASSERT_TRUE(popover->isPopoverVisible());
        EXPECT_EQ(popover->popoverArrowDirection(), c.direction);
        EXPECT_EQ(popover->popoverView()->frame(), c.frame) << NSStringFromCGRect(popover->popoverView()->frame());
        // The content fills the inner container, inside the plate.
        EXPECT_EQ(content->view()->superview(), popover->popoverView()->innerContainer().get());
        // The content sits 8 points inside the plate on each side: in the first case at (18, 78),
        // with the 200 by 100 asked for.
        EXPECT_EQ(content->view()->convertRectToView(content->view()->bounds(), window.get()),
                  CGRectInset(c.frame, 8, 8));
    }
}

TEST_F(Popovers, TouchOutsideClosesAndInsideDoesNot) {
    popover->setPopoverContentSize({100, 100});
    popover->presentPopoverFromRect(CGRectMake(100, 100, 10, 10), window.get(), UIPopoverArrowDirectionUp, true);
    TouchInjector touches(*window);
    touches.tap({150, 150});  // on the content
    EXPECT_TRUE(popover->isPopoverVisible());
    // The panel hangs below y 110 around x 105, well away from this point.
    touches.tap({5, 470});
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(content->view()->superview(), nullptr);
    // Closing leaves nothing of the popover in the window, not even a view that would catch later
    // touches.
    EXPECT_EQ(window->subviews().size(), 0u);
}

TEST_F(Popovers, FromABarButtonItemAndNeverFromOutsideAWindow) {
    auto button = std::make_shared<UIView>(CGRectMake(200, 400, 40, 30));
    window->addSubview(button);
    UIBarButtonItem item(button);
    popover->setPopoverContentSize({100, 100});
    popover->presentPopoverFromBarButtonItem(item, UIPopoverArrowDirectionAny, false);
    // The item's view ends at 430, which leaves too little room below for a 116 point plate, so
    // the panel goes above and ends at the view's top edge, 400.
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    EXPECT_FLOAT_EQ(CGRectGetMaxY(popover->popoverView()->frame()), 400);

    // Has no superview and therefore no window to present in.
    UIView loose(CGRectMake(0, 0, 10, 10));
    try {
        popover->presentPopoverFromRect(loose.bounds(), &loose, UIPopoverArrowDirectionAny, false);
        FAIL() << "presented without a window";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), kInternalInconsistencyException);
    }
    EXPECT_TRUE(popover->isPopoverVisible());  // a refused presentation changes nothing
}

}  // namespace
}  // namespace mv

/*
 * Builds a navigation bar backed by a translucent gradient view with an orange border. The
 * constructor adds the gradient as a tagged subview, each layout pass finds it by that tag and
 * puts it behind its siblings, and the navigation controller hands its base a factory so that its
 * bar is of this class.
 */
#include "shell/UISimpleNavigationBar.h"

#include "shell/OBGradientView.h"

namespace mv {

UISimpleNavigationBar::UISimpleNavigationBar(CGRect frame) : UINavigationBar(frame) { simpleCommonInit(); }

void UISimpleNavigationBar::simpleCommonInit() {
    setClipsToBounds(true);
    CGRect b = bounds();
    // One point in from the top and the bottom edge.
    auto gradient = std::make_shared<OBGradientView>(CGRectMake(b.origin.x, b.origin.y + 1, b.size.width, b.size.height - 2));
    // Width and height both flex, so the one-point gaps stay when the bar is resized: at 44 high
    // the gradient is 42.
    gradient->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    gradient->setUserInteractionEnabled(false);
    gradient->setColors({UIColor::colorWithWhite(0.15f, 1), UIColor::colorWithWhite(0.5f, 1)});
    gradient->layer()->setOpacity(0.4f);
    gradient->setOpaque(false);
    gradient->layer()->setOpaque(false);
    gradient->setAlpha(0.4f);
    gradient->setTag(kSimpleNavigationBarGradientTag);
    gradient->layer()->setBorderWidth(1);
    gradient->layer()->setBorderColor(UIColor::colorWithRed(1, 0.5f, 0, 1)->CGColorRef());
    addSubview(gradient);
    setBarStyle(UIBarStyle::Default);
}

void UISimpleNavigationBar::layoutSubviews() {
    UINavigationBar::layoutSubviews();
    // Done after the base layout, so the gradient ends up behind whatever order that leaves.
    if (UIView* gradient = viewWithTag(kSimpleNavigationBarGradientTag)) sendSubviewToBack(gradient);
}

UISimpleNavigationController::UISimpleNavigationController(std::shared_ptr<UIViewController> rootViewController)
    : UINavigationController(std::move(rootViewController),
                             [](CGRect frame) { return std::make_shared<UISimpleNavigationBar>(frame); }) {}

}  // namespace mv

/*
 * Presents a popover through the base class, then restyles the views the base has built. Both
 * present methods set the background style first and then hide the shadow images if that was asked
 * for. The shadows are found by searching the popover's view tree, so a missing view means that
 * step does nothing. The insets are read and written under a mutex, and presenting does not apply
 * them.
 */
#include "shell/UICustomPopoverController.h"

#include "platform/ui/controls/ImageView.h"
#include "shell/UIViewDump.h"

namespace mv {

namespace {

// Looks at direct subviews only and returns the first match in their order. Null is accepted, so
// the result of a failed container search can be passed straight in.
UIImageView* firstImageViewAmongSubviews(const UIView* view) {
    if (!view) return nullptr;
    for (const auto& sub : view->subviews())
        if (auto image = dynamic_cast<UIImageView*>(sub.get())) return image;
    return nullptr;
}

UIPopoverContainerView* outerContainer(const UIPopoverController& controller) {
    UIPopoverView* popover = controller.popoverView();
    return popover ? findSubviewWithClass<UIPopoverContainerView>(*popover) : nullptr;
}

}  // namespace

void PopoverSetBackgroundViewStyle(UIPopoverController& controller) {
    if (UIPopoverView* popover = controller.popoverView())
        popover->backgroundView()->setBackgroundStyle(UIPopoverBackgroundView::kAlternativeStyle, false);
}

UIEdgeInsets UICustomPopoverController::contentEdgeInsets() const {
    std::lock_guard lock(insetsMutex_);
    return contentEdgeInsets_;
}

void UICustomPopoverController::setContentEdgeInsets(UIEdgeInsets insets) {
    std::lock_guard lock(insetsMutex_);
    contentEdgeInsets_ = insets;
}

void UICustomPopoverController::presentPopoverFromRect(CGRect rect, UIView* view, unsigned permitted, bool animated) {
    UIPopoverController::presentPopoverFromRect(rect, view, permitted, animated);
    // Has to follow the base call: without a popover view the styling does nothing.
    PopoverSetBackgroundViewStyle(*this);
    hideShadowIfNeeded();
}

void UICustomPopoverController::presentPopoverFromBarButtonItem(UIBarButtonItem& item, unsigned permitted, bool animated) {
    UIPopoverController::presentPopoverFromBarButtonItem(item, permitted, animated);
    PopoverSetBackgroundViewStyle(*this);
    hideShadowIfNeeded();
}

void UICustomPopoverController::hideShadowIfNeeded() {
    if (!hidesContentShadow_) return;
    UIPopoverContainerView* outer = outerContainer(*this);
    // Without an outer container the inner one is null too, and both hiding steps below find no
    // image.
    UIPopoverContainerView* inner = outer ? findSubviewWithClass<UIPopoverContainerView>(*outer) : nullptr;
    if (UIPopoverView* popover = popoverView()) dumpSubviews(*popover);
    if (auto shadow = firstImageViewAmongSubviews(outer)) shadow->setHidden(true);
    if (auto shadow = firstImageViewAmongSubviews(inner)) shadow->setHidden(true);
}

void UICustomPopoverController::updateEdgeInsets() {
    UIImageView* shadow = firstImageViewAmongSubviews(outerContainer(*this));
    if (!shadow) return;
    UIEdgeInsets in = contentEdgeInsets();
    CGRect f = shadow->frame();
    // Works from the frame as it stands: x 10 and width 100 with left 4 and right 6 become x 14
    // and width 90.
    shadow->setFrame(CGRectMake(f.origin.x + in.left, f.origin.y + in.top, f.size.width - (in.left + in.right),
                                f.size.height - (in.top + in.bottom)));
}

}  // namespace mv

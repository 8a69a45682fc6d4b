/*
 * Stacks a content view and a black overlay inside a control and lets the control's own touch
 * events switch the overlay between alpha 0 and 0.3.
 */
#include "shell/WEDimmingView.h"

namespace mv {

WEDimmingView::WEDimmingView(CGRect frame, const ViewFactory& viewClass) : UIControl(frame) {
    setUserInteractionEnabled(true);
    const unsigned flexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    // An empty factory tests false, and a plain UIView then stands in for the content.
    view_ = viewClass ? viewClass(bounds()) : std::make_shared<UIView>(bounds());
    view_->setAutoresizingMask(flexible);
    addSubview(view_);
    dimmingView_ = std::make_shared<UIView>(bounds());
    dimmingView_->setAutoresizingMask(flexible);
    dimmingView_->setBackgroundColor(UIColor::blackColor());
    dimmingView_->setOpaque(false);
    dimmingView_->setAlpha(0);
    // The overlay is added last and so lies over the content; with interaction off it leaves
    // touches to what is beneath it.
    dimmingView_->setUserInteractionEnabled(false);
    addSubview(dimmingView_);
    // The control owns these actions, so they may call it directly.
    addTarget(UITargetAction("_down:", [this](UIResponder*, UIEvent*) { dimmingView_->setAlpha(0.3f); }),
              UIControlEventTouchDown | UIControlEventTouchDragEnter);
    addTarget(UITargetAction("_up:", [this](UIResponder*, UIEvent*) { dimmingView_->setAlpha(0); }),
              UIControlEventTouchDragExit | UIControlEventTouchUpInside | UIControlEventTouchUpOutside |
                  UIControlEventTouchCancel);
}

}  // namespace mv

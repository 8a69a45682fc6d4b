/*
 * Shows a panel centred over a dimming view, with a pop-in and a fade-out that are reported to a
 * weakly held delegate. showInView adds the dimming view, sizes and places the panel above it,
 * runs two chained animations and then starts the timer for an automatic dismissal. dismiss fades
 * both views and removes them when the animation completes. The visible flag spans the whole
 * cycle, from the start of showing to the end of the fade, and guards both calls.
 */
#include "shell/UIHUDAlertView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Window.h"

#include <algorithm>

namespace mv {

namespace {
constexpr const char* kDismissSelector = "dismiss";
}  // namespace

UIHUDAlertView::UIHUDAlertView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithWhite(0, 0.7f));
    layer()->setCornerRadius(8);
    layer()->setBorderColor(UIColor::colorWithWhite(1, 0.8f)->CGColorRef());
    layer()->setBorderWidth(1);
}

// Drops the requests still queued in the main loop under this object's address.
UIHUDAlertView::~UIHUDAlertView() { RunLoop::main().cancelPreviousPerformRequests(this); }

CGSize UIHUDAlertView::sizeThatFits(CGSize) {
    // Starting from the origin itself, so subviews away from it count their distance to it.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // One subview at (10, 10) measuring 100 by 50 reaches to (110, 60), which gives 150 by 100
    // with the margins. With no subviews the result is 40 by 40.
    for (auto& v : subviews()) {
        CGRect f = v->frame();
        x0 = std::min(x0, CGRectGetMinX(f));
        y0 = std::min(y0, CGRectGetMinY(f));
        x1 = std::max(x1, CGRectGetMaxX(f));
        y1 = std::max(y1, CGRectGetMaxY(f));
    }
    return {x1 - x0 + 40, y1 - y0 + 40};
}

void UIHUDAlertView::layoutSubviews() {
    UIView::layoutSubviews();
    if (auto d = delegate_.lock()) d->HUDAlertViewLayoutSubviews(*this);
}

void UIHUDAlertView::showInView(UIView* view, double delay) {
    if (visible_) return;
    // Needs the panel to be owned by a shared_ptr already; the parent view is handed this
    // reference.
    auto keep = sharedFromThis();
    if (!view && !UIWindow::windows().empty()) view = UIWindow::windows().back();
    if (!view) return;
    visible_ = true;
    CGRect host = view->bounds();
    dimView_ = std::make_shared<UIView>(host);
    dimView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    dimView_->setBackgroundColor(UIColor::blackColor());
    dimView_->setAlpha(0);
    view->addSubview(dimView_);

    sizeToFit();
    CGSize size = bounds().size;
    // A panel of 150 by 100 in a host of 320 by 480 lands at (85, 190). The flexible margins set
    // next keep it centred when the host is resized.
    setFrame(CGRectMake((host.size.width - size.width) / 2, (host.size.height - size.height) / 2, size.width, size.height));
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    setAlpha(0);
    view->insertSubviewAboveSubview(keep, dimView_.get());
    if (auto d = delegate_.lock()) d->HUDAlertViewWillShow(*this);

    // Set only after the frame has been computed, so the scale plays no part in sizing or
    // centring.
    setTransform(CGAffineTransformMakeScale(0.6f, 0.6f));
    std::weak_ptr<UIView> weak = keep;
    auto dim = dimView_;
    UIView::animateWithDuration(0.2, 0, UIViewAnimationOptionLayoutSubviews, [this, dim] {
        dim->setAlpha(0.7f);
        setAlpha(1);
        setTransform(CGAffineTransformMakeScale(1.3f, 1.3f));
    }, [weak, delay](bool) {
        // The completions hold the panel weakly, so one that has gone by then ends the chain here.
        auto self = std::static_pointer_cast<UIHUDAlertView>(weak.lock());
        if (!self) return;
        UIView::animateWithDuration(0.3, [self] { self->setTransform(CGAffineTransformIdentity); }, [weak, delay](bool) {
            auto self = std::static_pointer_cast<UIHUDAlertView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate_.lock()) d->HUDAlertViewDidShow(*self);
            // The delay counts from the end of the pop-in, not from the call to showInView.
            if (delay > 0)
                RunLoop::main().performAfterDelay(self.get(), kDismissSelector, [weak] {
                    if (auto s = std::static_pointer_cast<UIHUDAlertView>(weak.lock())) s->dismiss();
                }, delay);
        });
    });
}

void UIHUDAlertView::dismiss() {
    if (!visible_) return;
    auto keep = std::static_pointer_cast<UIHUDAlertView>(sharedFromThis());
    // Drops a pending timed dismissal so that it cannot close a later showing of the same panel.
    RunLoop::main().cancelPreviousPerformRequests(this, kDismissSelector);
    if (auto d = delegate_.lock()) d->HUDAlertViewWillHide(*this);
    auto dim = dimView_;
    UIView::animateWithDuration(0.3, [this, dim] {
        if (dim) dim->setAlpha(0);
        setAlpha(0);
    }, [keep](bool) {
        if (keep->dimView_) keep->dimView_->removeFromSuperview();
        keep->dimView_.reset();
        // Cleared before the delegate hears of the hiding, so it may show the panel again from
        // that callback.
        keep->visible_ = false;
        keep->removeFromSuperview();
        if (auto d = keep->delegate_.lock()) d->HUDAlertViewDidHide(*keep);
    });
}

}  // namespace mv

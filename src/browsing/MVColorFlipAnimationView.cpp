/*
 * Draws a chip of one colour into an image and flips it into view, then calls back the requester.
 * The constructor nests an empty focus view inside a transition view; showWithDelegate replaces
 * the focus view with the chip's image during the flip, and flipInAnimationDidStop reports the
 * end. The color member has to be set before showWithDelegate, since the chip is rendered once and
 * the image does not follow later changes.
 */
#include "browsing/MVColorFlipAnimationView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Screen.h"

namespace mv {

namespace {
constexpr unsigned kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
constexpr unsigned kFlexibleMargins = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                      UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
}  // namespace

MVColorFlipAnimationView::MVColorFlipAnimationView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    transitionView_ = std::make_shared<UIView>(bounds());
    transitionView_->setBackgroundColor(UIColor::clearColor());
    transitionView_->setAutoresizingMask(kFlexibleSize);
    addSubview(transitionView_);
    focusView_ = std::make_shared<UIView>(transitionView_->bounds());
    focusView_->setBackgroundColor(UIColor::clearColor());
    focusView_->setAutoresizingMask(kFlexibleSize);
    transitionView_->addSubview(focusView_);
}

CGRect MVColorFlipAnimationView::chipRectInBounds(CGRect bounds) {
    const double height = double(bounds.size.height) - 30;
    // Width follows from height alone. Bounds of 320 by 480 give height 450 and width 300, with
    // the origin at (10, 15).
    const double width = height * 2 / 3;
    return CGRectMake(float((double(bounds.size.width) - width) * 0.5), float((double(bounds.size.height) - height) * 0.5),
                      float(width), float(height));
}

void MVColorFlipAnimationView::showWithDelegate(std::shared_ptr<void> delegate, DidEnd didEnd, void* context) {
    delegate_ = std::move(delegate);
    didEnd_ = std::move(didEnd);
    context_ = context;

    const CGRect chip = chipRectInBounds(focusView_->bounds());
    colorView_ = std::make_shared<CLColorView>(chip);
    colorView_->setColor(color);
    colorView_->edgeInset = {6, 6, 6, 6};
    // The context is not opaque, so parts the chip leaves undrawn stay transparent, and the
    // screen's scale keeps the image sharp. The image must be fetched before the context is ended.
    UIGraphicsBeginImageContextWithOptions(chip.size, false, UIScreen::mainScreen().scale());
    colorView_->layer()->renderInContext(*UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    colorImageView_ = std::make_shared<UIImageView>(image);
    colorImageView_->setContentMode(UIViewContentMode::ScaleToFill);
    colorImageView_->setAutoresizingMask(kFlexibleMargins);
    // The image starts as a point at the chip's centre, (160, 240) for bounds of 320 by 480.
    colorImageView_->setFrame({{chip.origin.x + chip.size.width / 2, chip.origin.y + chip.size.height / 2}, {0, 0}});

    // Pending layout and drawing first, so the flip starts from the picture on the screen.
    RunLoop::main().runUntilDate(Clock::current().now());

    auto self = std::static_pointer_cast<MVColorFlipAnimationView>(sharedFromThis());
    UIView::beginAnimations("flipIn");
    UIView::setAnimationDuration(0.5);
    UIView::setAnimationTransition(UIViewAnimationTransition::FlipFromRight, *transitionView_, false);
    // The handler holds a strong reference, so the view outlives the flip even if its owner lets
    // go of it meanwhile.
    UIView::setAnimationDidStopHandler([self](const std::string&, bool finished) { self->flipInAnimationDidStop(finished); });
    // The flip turns the whole new picture; the chip takes its place in it at once, else the
    // picture would be taken while the chip is still a point.
    UIView::performWithoutAnimation([&] {
        focusView_->removeFromSuperview();
        transitionView_->addSubview(colorImageView_);
        // The rectangle was computed in the focus view; it fits here unchanged because that view
        // fills the transition view from its origin.
        colorImageView_->setFrame(chip);
    });
    destinationFrame_ = transitionView_->convertRectToView(chip, this);
    UIView::commitAnimations();
}

// The finished flag is ignored, so a flip that was cut short is reported like a complete one.
// Without a delegate the end call is skipped, even if one was given.
void MVColorFlipAnimationView::flipInAnimationDidStop(bool) {
    if (delegate_ && didEnd_) didEnd_(*this, context_);
}

}  // namespace mv

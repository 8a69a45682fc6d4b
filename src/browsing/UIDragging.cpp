/*
 * Carries one drag from the first touch to the drop. beginForView floats an image in the window,
 * continueWithTouch moves it and looks for a destination under the finger, and endWithTouch
 * delivers the drop, animates the image away and then clears the state. The destination's last
 * answer is kept in dragOperation_, which picks both the badge and the closing animation. A shared
 * pointer must own the object, as the animations outlast the calls that start them.
 */
#include "browsing/UIDragging.h"

#include "shell/WindowPoof.h"

namespace mv {

namespace {

// A move shares the copy badge. An operation without a badge gives null, which setDragOperation
// takes as the sign to hide the view.
std::shared_ptr<UIImage> badgeImage(unsigned operation) {
    switch (operation) {
    case UIDragOperationCopy:
    case UIDragOperationMove: return UIImage::imageNamed("UIDragOperationCopy.png");
    case UIDragOperationDelete: return UIImage::imageNamed("UIDragOperationDelete.png");
    default: return nullptr;
    }
}

}  // namespace

UIDragging::UIDragging() {
    auto copyImage = UIImage::imageNamed("UIDragOperationCopy.png");
    dragIndicatorView_ = std::make_shared<UIImageView>(copyImage);
    dragIndicatorView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    dragIndicatorView_->setAlpha(0);
    // Stays at the top-right corner of the drag image as it grows.
    dragIndicatorView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    dragIndicatorView_->setImage(nullptr);
    CGSize size = copyImage ? copyImage->size() : CGSizeZero;
    // Two thirds of the copy image's size: 30 by 30 gives 20 by 20.
    dragIndicatorView_->setBounds(CGRectMake(0, 0, size.width - size.width / 3, size.height - size.height / 3));
}

UIDragging::~UIDragging() = default;

void UIDragging::setDragOperation(unsigned operation) {
    if (operation == dragOperation_) return;
    dragOperation_ = operation;
    auto image = badgeImage(operation);
    dragIndicatorView_->setImage(image);
    dragIndicatorView_->setAlpha(image ? 1 : 0);
}

CGPoint UIDragging::locationInView(const UIView* view) const {
    if (!window_) return CGPointZero;
    return window_->convertPointToView(locationInWindow_, view);
}

void UIDragging::placeOverSourceView() {
    if (!view_ || !window_) return;
    UIView* parent = view_->superview();
    // A view's centre is in its superview's coordinates, so the conversion to the window starts
    // from the parent.
    CGPoint centre = parent ? parent->convertPointToView(view_->center(), window_) : view_->center();
    actualView_->setCenter(centre);
    actualView_->setBounds(view_->bounds());
}

void UIDragging::beginForView(UIView& view, const std::shared_ptr<UIImage>& image,
                              std::shared_ptr<UIDraggingSource> source, std::shared_ptr<UIPasteboard> pasteboard,
                              const UITouch& touch, UIEvent* event) {
    setDragOperation(UIDragOperationNone);
    isDragging_ = true;
    pasteboard_ = std::move(pasteboard);
    event_ = event;
    source_ = std::move(source);
    view_ = view.sharedFromThis();
    window_ = view.window();
    // window_ is a bare pointer; the keeper holds the window alive for the length of the drag.
    windowKeeper_ = window_ ? window_->sharedFromThis() : nullptr;
    locationInWindow_ = touch.locationInView(window_);

    actualView_ = std::make_shared<UIImageView>(image);
    actualView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    placeOverSourceView();
    // Without this, the hit test in updateDestination could find the floating image itself instead
    // of the view beneath it.
    actualView_->setUserInteractionEnabled(false);
    // This is the image's top-right corner. It is read from the bounds, so placeOverSourceView has
    // to run first.
    dragIndicatorView_->setCenter(CGPointMake(actualView_->bounds().size.width, 0));
    actualView_->addSubview(dragIndicatorView_);
    if (window_) {
        window_->addSubview(actualView_);
        window_->bringSubviewToFront(actualView_.get());
    }
    if (source_) source_->draggableBeganAt(*this, locationInWindow_);

    CGSize imageSize = image ? image->size() : CGSizeZero;
    CGPoint finger = locationInWindow_;
    auto floating = actualView_;
    std::weak_ptr<UIDragging> weak = weak_from_this();
    UIView::animateWithDuration(
        0.2,
        [&] {
            floating->setBounds(CGRectMake(0, 0, imageSize.width, imageSize.height));
            // The centre sits half an image above the finger so that the picture stays visible: a
            // finger at y 300 and an image 80 high give 260. continueWithTouch keeps the same
            // offset.
            floating->setCenter(CGPointMake(finger.x, finger.y - imageSize.height / 2));
            floating->setTransform(CGAffineTransformMakeScale(1.2f, 1.2f));
            floating->layer()->setShadowOpacity(0.5f);
            floating->layer()->setShadowOffset(CGSizeZero);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->startPulsating();
        });
}

// Starts from the transform reached by the opening animation, so the scale swings between 1.2 and
// 1.2 * 1.1 = 1.32, with 0.4 seconds each way. The huge repeat count keeps it going until
// stopPulsating removes it by its key.
void UIDragging::startPulsating() {
    if (!actualView_) return;
    CATransform3D current = actualView_->layer()->transform();
    auto pulse = CABasicAnimation::animationWithKeyPath("transform");
    pulse->fromValue = current;
    pulse->toValue = CATransform3DScale(current, 1.1f, 1.1f, 1.1f);
    pulse->duration = 0.4;
    pulse->autoreverses = true;
    pulse->repeatCount = 1e10f;
    pulse->removedOnCompletion = false;
    actualView_->layer()->addAnimation(pulse, "_pulsate");
}

void UIDragging::stopPulsating() {
    if (actualView_) actualView_->layer()->removeAnimationForKey("_pulsate");
}

void UIDragging::continueWithTouch(const UITouch& touch, UIEvent* event) {
    CGPoint finger = touch.locationInView(window_);
    float half = actualView_ && actualView_->image() ? actualView_->image()->size().height / 2 : 0;
    // Animation is switched off so that the image keeps up with the finger.
    if (actualView_) UIView::performWithoutAnimation([&] { actualView_->setCenter(CGPointMake(finger.x, finger.y - half)); });
    locationInWindow_ = finger;
    event_ = event;
    // The new location and event must be stored before this, as the hit test reads both. The
    // source is told afterwards and so sees the updated operation.
    updateDestination();
    if (source_) source_->draggableMovedTo(*this, locationInWindow_);
}

void UIDragging::setDestination(UIDraggingDestination* destination) {
    destination_ = destination;
    auto* view = dynamic_cast<UIView*>(destination);
    // Keeps the destination's view alive while destination_ points at it, even if it leaves the
    // window during the drag.
    destinationKeeper_ = view ? view->sharedFromThis() : nullptr;
}

// Climbs from the view under the finger through its superviews and stops at the first destination
// that is already current or agrees to become it. One that declines is passed over, so its parent
// may still take the drag.
void UIDragging::updateDestination() {
    unsigned operation = UIDragOperationNone;
    bool found = false;
    UIView* hit = window_ ? window_->hitTest(locationInWindow_, event_) : nullptr;
    for (UIView* v = hit; v != nullptr && !found; v = v->superview()) {
        auto* candidate = dynamic_cast<UIDraggingDestination*>(v);
        if (!candidate) continue;
        if (candidate == destination_) {
            operation = destination_->draggingUpdatedWithDraggable(*this);
            found = true;
        } else if (candidate->canBecomeDragDestinationForDraggable(*this)) {
            // The old destination hears of the exit before the new one is entered, so two are not
            // active at once.
            if (destination_) destination_->draggingExitedWithDraggable(*this);
            setDestination(candidate);
            operation = candidate->draggingEnteredWithDraggable(*this);
            // A refusal drops it again at once, without an exit.
            if (operation == UIDragOperationNone) setDestination(nullptr);
            found = true;
        }
    }
    // The finger has left the old destination and no other took over, so the drag goes on without
    // one.
    if (!found && destination_) {
        destination_->draggingExitedWithDraggable(*this);
        setDestination(nullptr);
    }
    setDragOperation(operation);
}

void UIDragging::endWithTouch(const UITouch& touch, UIEvent* event, bool cancelled) {
    event_ = event;
    locationInWindow_ = touch.locationInView(window_);
    if (source_) source_->draggableWillEndAt(*this, locationInWindow_);
    CGRect slide = CGRectZero;
    bool accepted = false;
    if (destination_) {
        // A cancelled drag counts as leaving the destination; otherwise the destination accepts or
        // refuses and may fill in the rectangle the image slides to.
        if (cancelled) destination_->draggingExitedWithDraggable(*this);
        else accepted = destination_->performDragOperationWithDraggable(*this, &slide);
    }
    stopPulsating();

    // Held by the completion block, so the object lives until its state has been cleared.
    auto self = shared_from_this();
    UIView::animateWithDuration(
        0.3,
        [&] {
            dragIndicatorView_->setAlpha(0);
            if (!actualView_) return;
            // The scale is undone first, so that the bounds set below give the real size on
            // screen.
            actualView_->setTransform(CGAffineTransformIdentity);
            // A cancelled drag returns to its source even over a delete target. An accepted drop
            // slides into the given rectangle, in window coordinates: origin (10, 20) and size 40
            // by 60 give the centre (30, 50).
            if (cancelled || dragOperation_ != UIDragOperationDelete) {
                if (accepted) {
                    actualView_->setCenter(CGPointMake(CGRectGetMidX(slide), CGRectGetMidY(slide)));
                    actualView_->setBounds(CGRectMake(0, 0, slide.size.width, slide.size.height));
                } else {
                    placeOverSourceView();
                }
            } else {
                if (window_) runAnimationPoofAtPoint(*window_, actualView_->center());
                actualView_->setAlpha(0);
            }
            actualView_->layer()->setShadowOpacity(0);
            if (destination_) destination_->finishDragOperation(*this, accepted);
            if (source_) source_->draggableEndedAt(*this, locationInWindow_, accepted);
        },
        [self](bool) {
            // The badge view belongs to this object and is used again by the next drag, so it is
            // taken off the image before that is dropped.
            self->dragIndicatorView_->removeFromSuperview();
            if (self->actualView_) self->actualView_->removeFromSuperview();
            self->actualView_.reset();
            self->view_.reset();
            self->window_ = nullptr;
            self->windowKeeper_.reset();
            self->setDestination(nullptr);
            self->pasteboard_.reset();
            self->event_ = nullptr;
            self->source_.reset();
            // The drag counts as running until the closing animation is over, not just until the
            // finger lifts.
            self->isDragging_ = false;
            self->setDragOperation(UIDragOperationNone);
        });
}

}  // namespace mv

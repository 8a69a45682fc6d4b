/*
 * Turns a finger's place on the image into a position from 0 to 1 and keeps the marker there.
 * Touches go through follow(), which tells the delegate; setPosition() does not, so a delegate may
 * call it without being called back.
 */
#include "browsing/LibraryIndexImageView.h"

#include <algorithm>

namespace mv {

LibraryIndexImageView::LibraryIndexImageView(CGRect frame) : UIImageView(frame) {
    // Image views ignore touches by default.
    setUserInteractionEnabled(true);
    selectionView_ = std::make_shared<UIImageView>(UIImage::imageNamed("ScrubberSelection.png"));
    addSubview(selectionView_);
}

void LibraryIndexImageView::moveSelectionToPosition(float position, bool animated) {
    auto move = [this, position] {
        CGRect f = selectionView_->frame();
        // The marker is centred on the position: at 0.5 on a 300-point image a 20-point marker
        // gets x = 140, and at 0 half of it hangs over the left end.
        f.origin.x = position * bounds().size.width - f.size.width / 2;
        selectionView_->setFrame(f);
    };
    if (animated) UIView::animateWithDuration(0.2, move);
    else move();
}

void LibraryIndexImageView::setPosition(float position) {
    position_ = std::clamp(position, 0.0f, 1.0f);
    moveSelectionToPosition(position_, true);
}

void LibraryIndexImageView::follow(const UITouch& touch, bool animated) {
    const float width = bounds().size.width;
    // A view without width gives 0 instead of dividing by it, and a finger beyond either end stays
    // at that end.
    position_ = width > 0 ? std::clamp(touch.locationInView(this).x / width, 0.0f, 1.0f) : 0;
    if (auto d = delegate()) d->libraryIndexImageViewPositionDidChange(*this);
    moveSelectionToPosition(position_, animated);
}

void LibraryIndexImageView::touchesBegan(const TouchSet& touches, UIEvent*) {
    isPositionChangeInitiator_ = true;
    // The marker glides to the first touch, which may be far off, then follows moves without
    // animation to stay under the finger.
    follow(**touches.begin(), true);
}

void LibraryIndexImageView::touchesMoved(const TouchSet& touches, UIEvent*) { follow(**touches.begin(), false); }
void LibraryIndexImageView::touchesEnded(const TouchSet&, UIEvent*) { isPositionChangeInitiator_ = false; }
void LibraryIndexImageView::touchesCancelled(const TouchSet&, UIEvent*) { isPositionChangeInitiator_ = false; }

}  // namespace mv

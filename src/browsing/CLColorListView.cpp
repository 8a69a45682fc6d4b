/*
 * Keeps a centred row of chips in step with its delegate and runs the row's side of a drag
 * session. The geometry functions turn an index and the current drop proposal into a frame, and
 * layoutStrip applies those frames to the chips and the drop zone. While a drag hovers,
 * proposeDrop stores the gap in dropIndex_ and dropType_; performDragOperationWithDraggable then
 * puts the change to the delegate, and finishDragOperation brings the chips in line with it. A set
 * sourceDragIndex_ marks the drag as one of the strip's own chips and switches geometry and drop
 * handling from inserting to moving. numberOfColors and colorViews_ must change together, since
 * geometry reads the count while layout walks the views.
 */
#include "browsing/CLColorListView.h"

#include "platform/foundation/ObjectMoving.h"

#include <algorithm>

namespace mv {

namespace {

// The platform's animation block with its default settings.
void inDefaultAnimation(const std::function<void()>& changes) {
    UIView::beginAnimations("");
    changes();
    UIView::commitAnimations();
}

void placeByCentreAndSize(UIView& view, CGRect frame) {
    // Centre and bounds keep a transform the view may have.
    view.setCenter(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    view.setBounds(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

}  // namespace

CLColorListView::CLColorListView(CGRect frame) : UIView(frame) {
    setBackgroundColor(nullptr);
    setOpaque(false);
    setTag(-1);
    dropZoneView_ = std::make_shared<UIView>(CGRectZero);
    dropZoneView_->setBackgroundColor(nullptr);
    dropZoneView_->setOpaque(false);
    dropZoneView_->layer()->setBorderWidth(1);
    dropZoneView_->layer()->setBorderColor(UIColor::darkGrayColor()->CGColorRef());
    // The drop zone stays a subview for the strip's whole life; layoutStrip shows and hides it
    // through alpha alone.
    dropZoneView_->setAlpha(0);
    addSubview(dropZoneView_);
}

// Data.

void CLColorListView::setDelegate(const std::shared_ptr<CLColorListViewDelegate>& delegate) {
    if (delegate.get() == delegate_.lock().get()) return;
    delegate_ = delegate;
    reloadData();
}

// The delegate must already hold the colour for this index, because the chip is coloured from it
// here. The chip goes into colorViews_ first, since reloadDataForColorAtIndex finds it there by
// index.
std::shared_ptr<CLColorView> CLColorListView::makeChip(size_t index, CGRect frame, float alpha) {
    auto chip = std::make_shared<CLColorView>(CGRectZero);
    placeByCentreAndSize(*chip, frame);
    chip->setAlpha(alpha);
    colorViews_.insert(colorViews_.begin() + long(std::min(index, colorViews_.size())), chip);
    reloadDataForColorAtIndex(index);
    addSubview(chip);
    return chip;
}

void CLColorListView::reloadData() {
    // colorViewDidFinishDrag compares this counter before and after asking for a removal, to learn
    // whether the delegate reloaded the strip meanwhile.
    ++reloads_;
    for (auto& chip : colorViews_) chip->removeFromSuperview();
    colorViews_.clear();
    auto d = delegate_.lock();
    numberOfColors = d ? d->numberOfColorsInColorListView(*this) : 0;
    UIView::performWithoutAnimation([&] {
        // Chips start with an empty frame and get their real one from the layout pass requested
        // below.
        for (size_t i = 0; i < numberOfColors; ++i) makeChip(i, CGRectZero, 1);
    });
    setNeedsLayout();
}

void CLColorListView::reloadDataForColorAtIndex(size_t index) {
    auto d = delegate_.lock();
    if (!d || index >= colorViews_.size()) return;
    CLColorView& chip = *colorViews_[index];
    CLColorRef colour = d->colorListViewColorAtIndex(*this, index);
    chip.setColor(colour);
    // Called after setColor, so what the delegate sets on the chip here is not overwritten by the
    // colour change.
    d->colorListViewWillDisplayColor(*this, colour, index, chip);
}

void CLColorListView::reloadDataForColorAtIndexes(const IndexSet& indexes) {
    for (size_t i : indexes) reloadDataForColorAtIndex(i);
}

void CLColorListView::insertColorAtIndex(size_t index, bool visible, bool animated) {
    // The count is raised before the frame is computed, so the new chip appears directly in its
    // final slot of the longer row while the others slide over to theirs.
    ++numberOfColors;
    std::shared_ptr<CLColorView> chip;
    UIView::performWithoutAnimation([&] { chip = makeChip(index, frameForColorViewAtIndex(index), 0); });
    UIView::animateWithDuration(animated ? 0.5 : 0, [&] {
        layoutStrip();
        // With visible false the chip takes up its slot but stays transparent, leaving the caller
        // to reveal it.
        chip->setAlpha(visible ? 1 : 0);
    });
}

size_t CLColorListView::indexOfColorView(const CLColorView* chip) const {
    auto found = std::find_if(colorViews_.begin(), colorViews_.end(), [&](auto& c) { return c.get() == chip; });
    return found == colorViews_.end() ? kCLColorListNoIndex : size_t(found - colorViews_.begin());
}

void CLColorListView::setBackgroundView(std::shared_ptr<UIView> view) {
    if (view == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        backgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        insertSubviewAtIndex(backgroundView_, 0);
    }
    setNeedsLayout();
}

// Geometry.

float CLColorListView::chipWidth() const {
    // Besides avoiding a division by zero, this keeps the unsigned maxNumberOfColors - 1 from
    // wrapping round.
    if (maxNumberOfColors == 0) return 0;
    float area = bounds().size.width - edgeInset.left - edgeInset.right;
    return (area - separatorWidth * float(maxNumberOfColors - 1)) / float(maxNumberOfColors);
}

// Chip width depends on max, not on n, so chips keep their size as the row fills. With a width of
// 320, no insets, separators of 5 and max 5, the separators take 20 and a chip is 60 wide. Three
// chips then start at (320 - (20 + 180)) / 2 = 60 and stand at 60, 125 and 190.
CGRect CLColorListView::slotFrame(size_t i, size_t n, size_t max) const {
    const CGRect b = bounds();
    const float area = b.size.width - edgeInset.left - edgeInset.right;
    const float separators = max > 0 ? separatorWidth * float(max - 1) : 0;
    const float w = max > 0 ? (area - separators) / float(max) : 0;
    // The centring counts the separators of every slot, so a short row sits half a chip in per gap.
    const float x = b.origin.x + edgeInset.left + float(i) * (w + separatorWidth) + (area - (separators + float(n) * w)) / 2;
    return CGRectMake(x, b.origin.y + edgeInset.top, w, b.size.height - edgeInset.top - edgeInset.bottom);
}

CGRect CLColorListView::frameForColorViewAtIndex(size_t i, size_t n, size_t max) const {
    return CGRectIntegral(slotFrame(i, n, max));
}

CGRect CLColorListView::frameForColorViewAtIndex(size_t i) const {
    const bool proposedInsert = dropIndex_ != kCLColorListNoIndex && dropType_ == CLColorListViewDropTypeInsert;
    // A colour from outside makes the row one chip longer while it hovers; an own chip is already
    // counted.
    const size_t n = numberOfColors + (proposedInsert && !draggingOwnChip() ? 1 : 0);
    CGRect f = slotFrame(i, n, maxNumberOfColors);
    if (proposedInsert) {
        const float pitch = chipWidth() + separatorWidth;
        if (!draggingOwnChip()) {
            // Continuing the example of slotFrame, three chips with an outside colour at gap 1 are
            // laid out as four, starting at 30. Chip 0 stays at 30, chips 1 and 2 move by a pitch
            // of 65 to 160 and 225, and the slot at 95 is left free.
            if (i >= dropIndex_) f.origin.x += pitch;
        } else {
            // For an own chip the row keeps its length, so both sides give way by half a pitch:
            // with gap 1 the chips stand at 27.5, 157.5 and 222.5 before rounding.
            f.origin.x += i >= dropIndex_ ? pitch / 2 : -pitch / 2;
        }
    }
    return CGRectIntegral(f);
}

CGRect CLColorListView::frameForColorViewAtDropIndex(size_t i) const {
    // A replacement leaves n as it is, so the result is the slot of the chip to be replaced.
    const size_t n = numberOfColors + (!draggingOwnChip() && dropType_ == CLColorListViewDropTypeInsert ? 1 : 0);
    CGRect f = slotFrame(i, n, maxNumberOfColors);
    // An own chip lands in the middle of the gap opened for it.
    if (draggingOwnChip()) f.origin.x -= (chipWidth() + separatorWidth) / 2;
    return CGRectIntegral(f);
}

// Hit zones share out the area without separators, so they touch and a point between two chips
// still belongs to one. At width 320 and max 5 a zone is 64 wide, and with three chips the zones
// start at 64, 128, 192 and so on. They ignore the room made for a proposed drop, so the proposal
// does not shift under the finger as the chips move.
CGRect CLColorListView::hitSlot(size_t i) const {
    const CGRect b = bounds();
    const float area = b.size.width - edgeInset.left - edgeInset.right;
    const float o = maxNumberOfColors > 0 ? area / float(maxNumberOfColors) : 0;
    return CGRectMake(b.origin.x + edgeInset.left + (area - o * float(numberOfColors)) / 2 + o * float(i),
                      b.origin.y + edgeInset.top, o, b.size.height - edgeInset.top - edgeInset.bottom);
}

CGSize CLColorListView::sizeThatFits(CGSize size) {
    float width = 0;
    for (auto& chip : colorViews_) {
        CGSize fit = chip->sizeThatFits(size);
        // A chip that answers with the offered size unchanged adds nothing to the width.
        if (fit != size) width += fit.width;
    }
    if (maxNumberOfColors > 0) width += separatorWidth * float(maxNumberOfColors - 1);
    return CGSizeMake(width, size.height);
}

void CLColorListView::layoutSubviews() {
    UIView::layoutSubviews();
    layoutStrip();
}

void CLColorListView::layoutStrip() {
    if (backgroundView_) sendSubviewToBack(backgroundView_.get());
    const bool showBackground =
        (numberOfColors == 0 && dropIndex_ == kCLColorListNoIndex) || alwaysShowsBackgroundView;
    auto background = backgroundView_;
    UIView::animateWithDuration(0.2, 0, UIViewAnimationOptionAllowUserInteraction, [&] {
        if (background) background->setAlpha(showBackground ? 1 : 0);
    }, nullptr);
    // Frames are set outside any animation block of this method, so the caller decides: inside its
    // block the chips slide, in a plain layout pass they jump.
    for (size_t i = 0; i < colorViews_.size(); ++i) placeByCentreAndSize(*colorViews_[i], frameForColorViewAtIndex(i));
    if (dropIndex_ != kCLColorListNoIndex) {
        placeByCentreAndSize(*dropZoneView_, frameForColorViewAtDropIndex(dropIndex_));
        dropZoneView_->setAlpha(1);
    } else {
        dropZoneView_->setAlpha(0);
    }
}

// Drop positions.

CLColorListView::Drop CLColorListView::dropForLocation(CGPoint p) const {
    // A full row takes an outside colour only in place of a chip, tested against the chips' actual
    // frames. An own chip skips this branch because moving it does not lengthen the row.
    if (numberOfColors == maxNumberOfColors && !draggingOwnChip()) {
        for (size_t i = 0; i < colorViews_.size(); ++i)
            if (CGRectContainsPoint(colorViews_[i]->frame(), p)) return {i, CLColorListViewDropTypeReplace};
        return {kCLColorListNoIndex, CLColorListViewDropTypeNone};
    }
    if (maxNumberOfColors == 0) return {kCLColorListNoIndex, CLColorListViewDropTypeInsert};
    if (p.x <= CGRectGetMinX(hitSlot(0))) return {0, CLColorListViewDropTypeInsert};
    if (p.x >= CGRectGetMaxX(hitSlot(maxNumberOfColors - 1))) return {numberOfColors, CLColorListViewDropTypeInsert};
    for (size_t i = 0; i < maxNumberOfColors; ++i) {
        CGRect slot = hitSlot(i);
        if (!CGRectContainsPoint(slot, p)) continue;
        // The nearer edge of the zone wins. With three chips and zone 1 spanning 128 to 192, x =
        // 150 gives gap 1 and x = 170 gives gap 2. Zones past the last chip would give larger
        // numbers, so the result is capped at the gap after it.
        size_t index = p.x > CGRectGetMidX(slot) ? i + 1 : i;
        return {std::min(index, numberOfColors), CLColorListViewDropTypeInsert};
    }
    // A point above or below the zones ends here without a gap, which lets proposeDrop offer
    // removal for an own chip.
    return {kCLColorListNoIndex, CLColorListViewDropTypeInsert};
}

// Drops.

bool CLColorListView::canBecomeDragDestinationForDraggable(UIDragging&) {
    dropIndex_ = kCLColorListNoIndex;
    dropType_ = CLColorListViewDropTypeNone;
    return true;
}

unsigned CLColorListView::proposeDrop(UIDragging& drag) {
    Drop drop = dropForLocation(drag.locationInView(this));
    dropIndex_ = drop.index;
    dropType_ = drop.type;
    auto d = delegate_.lock();
    if (dropIndex_ != kCLColorListNoIndex) {
        bool valid = d && (draggingOwnChip() ? d->colorListViewCanReorderColor(*this, sourceDragIndex_, dropIndex_)
                                             : d->colorListViewValidateDrop(*this, drag, dropIndex_, dropType_));
        // A refused position is forgotten, so the layout below closes the gap and an own chip can
        // still be offered for deletion.
        if (!valid) dropIndex_ = kCLColorListNoIndex;
    }
    inDefaultAnimation([this] { layoutStrip(); });
    if (dropIndex_ != kCLColorListNoIndex) return draggingOwnChip() ? UIDragOperationMove : UIDragOperationCopy;
    if (draggingOwnChip() && d && d->colorListViewCanRemoveItem(*this, sourceDragIndex_)) return UIDragOperationDelete;
    return UIDragOperationNone;
}

unsigned CLColorListView::draggingEnteredWithDraggable(UIDragging& drag) { return proposeDrop(drag); }
unsigned CLColorListView::draggingUpdatedWithDraggable(UIDragging& drag) { return proposeDrop(drag); }

void CLColorListView::draggingExitedWithDraggable(UIDragging&) {
    // sourceDragIndex_ stays set, since an own chip that has left the strip may still be removed
    // or come back.
    dropIndex_ = kCLColorListNoIndex;
    inDefaultAnimation([this] { layoutStrip(); });
}

bool CLColorListView::performDragOperationWithDraggable(UIDragging& drag, CGRect* slideRect) {
    // The position is worked out afresh from the release point and replaces the last hover's
    // proposal.
    Drop drop = dropForLocation(drag.locationInView(this));
    dropIndex_ = drop.index;
    dropType_ = drop.type;
    auto d = delegate_.lock();
    // A drop needs a position; an own chip is moved only when the drag showed a move when it
    // was released (a chip released with the delete badge is removed instead).
    if (d && dropIndex_ != kCLColorListNoIndex) {
        if (!draggingOwnChip() && d->colorListViewAcceptDrop(*this, drag, dropIndex_, dropType_)) {
            *slideRect = convertRectToView(frameForColorViewAtDropIndex(dropIndex_), nullptr);
            return true;
        }
        if (draggingOwnChip() && drag.dragOperation() == UIDragOperationMove &&
            d->colorListViewReorderColor(*this, sourceDragIndex_, dropIndex_)) {
            const size_t from = sourceDragIndex_, to = dropIndex_;
            // Both indexes are cleared for a moment so that the frame is that of the row at rest,
            // then restored because finishDragOperation needs them. Gaps count in the order before
            // the move, so chip 1 dropped on gap 3 ends at index 2.
            sourceDragIndex_ = dropIndex_ = kCLColorListNoIndex;
            CGRect after = frameForColorViewAtIndex(to > from ? to - 1 : to);
            sourceDragIndex_ = from;
            dropIndex_ = to;
            *slideRect = convertRectToView(after, nullptr);
            return true;
        }
    }
    dropIndex_ = kCLColorListNoIndex;
    return false;
}

// Expects the delegate's data to hold the change already, as performDragOperationWithDraggable got
// its consent; only the chips are updated here.
void CLColorListView::finishDragOperation(UIDragging&, bool succeeded) {
    if (!succeeded || dropIndex_ == kCLColorListNoIndex) {
        inDefaultAnimation([this] { layoutStrip(); });
        return;
    }
    const size_t index = dropIndex_;
    // Cleared before any frame is computed; otherwise the proposed insert would be counted on top
    // of the raised numberOfColors.
    dropIndex_ = kCLColorListNoIndex;
    if (!draggingOwnChip()) {
        if (dropType_ == CLColorListViewDropTypeReplace) {
            reloadDataForColorAtIndex(index);
        } else {
            ++numberOfColors;
            UIView::performWithoutAnimation([&] { makeChip(index, frameForColorViewAtIndex(index), 1); });
            UIView::animateWithDuration(0.1, [this] { layoutStrip(); });
        }
        return;
    }
    const size_t from = sourceDragIndex_;
    // From here the layout uses resting frames, and a later colorViewDidFinishDrag no longer
    // treats the chip as one to remove.
    sourceDragIndex_ = kCLColorListNoIndex;
    moveItemsAtIndexes(colorViews_, IndexSet{from}, index);
    UIView::animateWithDuration(0.1, [this] { layoutStrip(); });
}

// Drags of own chips.

void CLColorListView::colorViewWillBeginDragWithPasteboard(CLColorView& chip, UIPasteboard&) {
    // The strong reference keeps the dragged chip alive even if a reload drops it from the strip
    // during the drag.
    colorViewBeingDragged_ = std::static_pointer_cast<CLColorView>(chip.sharedFromThis());
    sourceDragIndex_ = indexOfColorView(&chip);
}

void CLColorListView::colorViewDidBeginDrag(CLColorView& chip, UIDragging&) {
    inDefaultAnimation([&] { chip.setAlpha(0.2f); });
}

void CLColorListView::colorViewDidUpdateDrag(CLColorView&, UIDragging& drag) {
    // Removal is offered only when no operation is set and no gap is open here, so an accepted
    // drop elsewhere is left as it is.
    if (drag.dragOperation() != UIDragOperationNone || dropIndex_ != kCLColorListNoIndex || !draggingOwnChip()) return;
    auto d = delegate_.lock();
    if (d && d->colorListViewCanRemoveItem(*this, sourceDragIndex_)) drag.setDragOperation(UIDragOperationDelete);
}

void CLColorListView::colorViewDidFinishDrag(CLColorView&, UIDragging& drag, bool) {
    auto removed = std::shared_ptr<CLColorView>();
    auto d = delegate_.lock();
    if (drag.dragOperation() == UIDragOperationDelete && draggingOwnChip() && d) {
        // The chip leaves the strip before the delegate hears of it, so a delegate that reloads
        // the strip there finds the strip already agreeing with its data.
        const size_t index = sourceDragIndex_;
        removed = colorViews_.at(index);
        colorViews_.erase(colorViews_.begin() + long(index));
        --numberOfColors;
        const unsigned reloadsBefore = reloads_;
        if (d->colorListViewRemoveItem(*this, index)) {
            // The strip may be gone when the fade ends, so it is held weakly; the chip is held
            // strongly until it has left its superview. The remaining chips close up only after
            // the fade.
            std::weak_ptr<UIResponder> weak = weak_from_this();
            UIView::animateWithDuration(0.2, [&] { removed->setAlpha(0); }, [weak, removed](bool) {
                removed->removeFromSuperview();
                if (auto self = std::static_pointer_cast<CLColorListView>(weak.lock()))
                    UIView::animateWithDuration(0.1, [&] { self->layoutStrip(); });
            });
        } else if (reloads_ == reloadsBefore) {
            // Refused without a reload: the chip never left its superview, so restoring the list
            // and the count is enough. Resetting removed lets the code below bring its alpha back
            // to 1.
            colorViews_.insert(colorViews_.begin() + long(std::min(index, colorViews_.size())), removed);
            ++numberOfColors;
            removed.reset();
        } else {
            // Refused, yet reloaded: the new chips show the data; the dragged one goes.
            removed->removeFromSuperview();
        }
    }
    sourceDragIndex_ = kCLColorListNoIndex;
    // A removed chip keeps fading out.
    if (colorViewBeingDragged_ && colorViewBeingDragged_ != removed) {
        auto chip = colorViewBeingDragged_;
        inDefaultAnimation([&] { chip->setAlpha(1); });
    }
    colorViewBeingDragged_.reset();
}

}  // namespace mv

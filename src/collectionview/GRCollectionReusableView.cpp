/*
 * Puts layout attributes onto the layer of a reusable view and builds the cell on top of it. A
 * cell stacks a background, an optional selected background and a content view. Its selected and
 * highlighted flags meet in one update, which shows or hides the selected background and passes
 * the state down the content views.
 */
#include "collectionview/GRCollectionReusableView.h"

#include "platform/foundation/Log.h"

namespace mv {

namespace {
constexpr unsigned kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;  // 18
}

// Leaves the layer as it is; forgetting the attributes means that applying the same object again
// is not skipped.
void GRCollectionReusableView::prepareForReuse() { layoutAttributes_ = nullptr; }

void GRCollectionReusableView::applyLayoutAttributes(const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes) {
    // Compares by pointer, so attributes edited in place and applied again have no effect; pass a
    // new object.
    if (attributes == layoutAttributes_) return;
    layoutAttributes_ = attributes;
    CALayer& l = *layer();
    if (attributes) {
        l.setFrame(attributes->frame());
        l.setPosition(attributes->center());
        setHidden(attributes->isHidden());
        l.setTransform(attributes->transform3D);
        l.setZPosition(float(attributes->zIndex));
        l.setOpacity(attributes->alpha);
    } else {
        // Null attributes reset the layer to zeros. The transform is the zero matrix, not the
        // identity, and the opacity is 0, so nothing is seen although the view is not hidden.
        l.setFrame(CGRectZero);
        l.setPosition(CGPointZero);
        setHidden(false);
        CATransform3D zero;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) zero.at(i, j) = 0;
        l.setTransform(zero);
        l.setZPosition(0);
        l.setOpacity(0);
    }
}

GRCollectionViewCell::GRCollectionViewCell(CGRect frame) : GRCollectionReusableView(frame) {
    backgroundView_ = std::make_shared<UIView>(bounds());
    contentView_ = std::make_shared<UIView>(bounds());
    backgroundView_->setAutoresizingMask(kFlexibleSize);
    contentView_->setAutoresizingMask(kFlexibleSize);
    // Added first so that it lies beneath the content.
    addSubview(backgroundView_);
    addSubview(contentView_);
    menuGesture_ = std::make_shared<UILongPressGestureRecognizer>();
    menuGesture_->addOwningTarget(this, "menuGesture:", [this](UIGestureRecognizer& r) { menuGesture(r); });
}

void GRCollectionViewCell::menuGesture(UIGestureRecognizer&) { logSystemf("Not yet implemented: %s", "menuGesture:"); }

void GRCollectionViewCell::prepareForReuse() {
    setLayoutAttributes(nullptr);
    setSelected(false);
    setHighlighted(false);
}

void GRCollectionViewCell::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    updateBackgroundView();
}

void GRCollectionViewCell::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    updateBackgroundView();
}

void GRCollectionViewCell::updateBackgroundView() {
    // Either flag is enough: a selected cell that is highlighted and then released stays lit.
    bool shown = highlighted_ || selected_;
    if (selectedBackgroundView_) selectedBackgroundView_->setAlpha(shown ? 1 : 0);
    setHighlightedForViews(shown, contentView_->subviews());
}

// Goes down through views that cannot be highlighted too, so a label inside a plain container is
// still reached.
void GRCollectionViewCell::setHighlightedForViews(bool highlighted, const std::vector<std::shared_ptr<UIView>>& views) {
    for (const auto& view : views) {
        if (auto* h = dynamic_cast<UIHighlightable*>(view.get())) h->setHighlighted(highlighted);
        setHighlightedForViews(highlighted, view->subviews());
    }
}

void GRCollectionViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    if (view == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (!backgroundView_) return;
    backgroundView_->setFrame(bounds());
    backgroundView_->setAutoresizingMask(kFlexibleSize);
    // Index 0 puts it beneath a selected background that is already there, so the two backgrounds
    // may be set in either order.
    insertSubviewAtIndex(backgroundView_, 0);
}

// Null removes the current view and leaves the cell without one.
void GRCollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (view == selectedBackgroundView_) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (!selectedBackgroundView_) return;
    selectedBackgroundView_->setFrame(bounds());
    selectedBackgroundView_->setAutoresizingMask(kFlexibleSize);
    // Highlighting alone does not show it here.
    selectedBackgroundView_->setAlpha(selected_ ? 1 : 0);
    // Directly above the background, or at the bottom without one; both places are below the
    // content view.
    if (backgroundView_ && backgroundView_->superview() == this)
        insertSubviewAboveSubview(selectedBackgroundView_, backgroundView_.get());
    else
        insertSubviewAtIndex(selectedBackgroundView_, 0);
}

}  // namespace mv

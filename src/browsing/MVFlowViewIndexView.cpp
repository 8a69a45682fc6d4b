/*
 * Draws a marker on a strip in proportion to how far a scroll view is scrolled, and scrolls that
 * view when the strip is touched. A touch never moves the marker directly: it scrolls the view,
 * whose offset observer then places the marker. Both directions apply the same reversal.
 */
#include "browsing/MVFlowViewIndexView.h"

#include <algorithm>

namespace mv {

namespace {

// How far the row is scrolled, 0 at the start and 1 at the end; 0 when it cannot scroll.
float scrolledFraction(UIScrollView& scrollView) {
    float range = scrollView.contentSize().width - scrollView.bounds().size.width;
    // Not clamped, so an offset outside the range gives a fraction below 0 or above 1.
    return range > 0 ? scrollView.contentOffset().x / range : 0;
}

}  // namespace

MVFlowViewIndexView::MVFlowViewIndexView(CGRect frame) : UIImageView(frame) {
    setUserInteractionEnabled(true);
    selectionView_ = std::make_shared<UIImageView>(UIImage::imageNamed("ScrubberSelection.png"));
    addSubview(selectionView_);
}

MVFlowViewIndexView::~MVFlowViewIndexView() {
    if (auto old = scrollView_.lock()) old->removeContentOffsetObserver(static_cast<const UIResponder*>(this));
}

// Must not be called from the constructor, because shared_from_this() needs an existing shared
// owner. Null only detaches the old view.
void MVFlowViewIndexView::setScrollView(const std::shared_ptr<UIScrollView>& scrollView) {
    if (auto old = scrollView_.lock()) old->removeContentOffsetObserver(static_cast<const UIResponder*>(this));
    scrollView_ = scrollView;
    if (!scrollView) return;
    // A weak capture keeps the callback from owning the strip.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    scrollView->addContentOffsetObserver(shared_from_this(), [weak](UIScrollView& changed) {
        if (auto self = weak.lock()) static_cast<MVFlowViewIndexView&>(*self).contentOffsetChanged(changed);
    });
}

void MVFlowViewIndexView::contentOffsetChanged(UIScrollView& scrollView) {
    float f = scrolledFraction(scrollView);
    float x = (isReversed_ ? 1 - f : f) * bounds().size.width;
    CGSize marker = selectionView_->bounds().size;
    selectionView_->setFrame(CGRectMake(x - marker.width / 2, 1, marker.width, marker.height));
}

void MVFlowViewIndexView::touched(const UITouch& touch) {
    auto scrollView = scrollView_.lock();
    float width = bounds().size.width;
    if (!scrollView || width <= 0) return;
    // Clamping holds a drag that leaves the strip at its nearest end.
    float p = std::clamp(touch.locationInView(this).x / width, 0.0f, 1.0f);
    if (isReversed_) p = 1 - p;
    CGSize visible = scrollView->bounds().size;
    float range = scrollView->contentSize().width - visible.width;
    // With content 1000, visible width 200 and p 0.25, the rectangle starts at 200.
    scrollView->scrollRectToVisible(CGRectMake(p * range, 0, visible.width, visible.height));
}

void MVFlowViewIndexView::touchesBegan(const TouchSet& touches, UIEvent*) { touched(**touches.begin()); }
void MVFlowViewIndexView::touchesMoved(const TouchSet& touches, UIEvent*) { touched(**touches.begin()); }

}  // namespace mv

/*
 * Turns a scroll offset into a selected page and a small set of placed page views. Each scroll
 * step comes back through the scroll view's delegate calls, derives the selection from the offset
 * and then tiles: pages out of range are recycled and gaps are filled by asking the paging
 * delegate. Every placed view carries its own page index, so slots and alphas are worked out from
 * the view itself. Changes of count or frame just raise a flag, and the next layout pass settles
 * content size and offset. Inserting and removing run as chained animations that hold the pager
 * weakly and end in a fresh tiling.
 */
#include "shell/UIPagingScrollView.h"

#include "shell/UIScrollViewContentTouchCancelling.h"

#include <algorithm>
#include <cmath>

namespace mv {

UIPagingScrollView::UIPagingScrollView(CGRect frame) : UIScrollView(frame) {
    setPagingEnabled(true);
    setBackgroundColor(UIColor::blackColor());
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setContentSize(CGSizeZero);
    // Pages outside the bounds stay visible, which the large touch zone needs to show the
    // neighbours of a narrow pager.
    setClipsToBounds(false);
    // Scroll callbacks arrive at the private overrides below; outside code listens through the
    // paging delegate instead.
    setOwnDelegate(this);
}

// Records the count but leaves content size and offset as they were until layoutSubviews runs. A
// caller that needs them at once must force the layout, as reloadData does.
void UIPagingScrollView::setNumberOfPages(unsigned count) {
    numberOfPages_ = count;
    needsContentLayout_ = true;
    setNeedsLayout();
}

// Geometry.

CGRect UIPagingScrollView::frameForPageAtIndex(unsigned index) const {
    // Slots are one bounds width apart and the inset shrinks the page inside its slot. With width
    // 320 and insets of 10 left and right, page 2 starts at 2 * 320 + 10 = 650 and is 300 wide.
    const CGRect b = bounds();
    return CGRectMake(float(index) * b.size.width + pageInset_.left, b.origin.y + pageInset_.top,
                      b.size.width - pageInset_.left - pageInset_.right,
                      b.size.height - pageInset_.top - pageInset_.bottom);
}

CGPoint UIPagingScrollView::offsetForPage(unsigned index) const {
    const float width = frame().size.width;
    // No selection (or one past the pages) must not throw the row far beyond its content.
    const float last = numberOfPages_ == 0 ? 0 : float(numberOfPages_ - 1) * width;
    // The clamp makes any index past the row mean the last page: with 5 pages of width 320, index
    // 9 gives 1280, not 2880. removeItemsAtIndexes relies on this to find the end of the row.
    return CGPointMake(std::clamp(float(index) * width, 0.0f, last), 0);
}

CGSize UIPagingScrollView::contentSizeForPages() const {
    return CGSizeMake(float(numberOfPages_) * frame().size.width, frame().size.height);
}

CGRect UIPagingScrollView::touchZone() const {
    CGRect b = bounds();
    // Just the width grows; the left edge stays that of the bounds. tilePagesForBounds makes up
    // for the left side by subtracting the pager's own x position.
    if (supportsLargeTouchZone_ && superview()) b.size.width = superview()->bounds().size.width;
    return b;
}

float UIPagingScrollView::alphaForPageAtIndex(unsigned index) const {
    return index == selectedPageIndex_ || !highlightsSelectedPage_ ? 1.0f : 0.5f;
}

// Pages.

std::shared_ptr<UIView> UIPagingScrollView::dequeueRecycledPage() {
    if (recycledPages_.empty()) return nullptr;
    // The view leaves the set before the delegate prepares it, so a nested dequeue from that
    // callback cannot get the same view.
    auto page = std::move(recycledPages_.back());
    recycledPages_.pop_back();
    if (auto delegate = pagingDelegate()) delegate->pagingScrollViewPreparePageViewForReuse(*this, *page);
    return page;
}

UIView* UIPagingScrollView::viewForPageAtIndex(unsigned index) const {
    for (auto& page : visiblePages_)
        if (pageIndex(*page) == index) return page.get();
    return nullptr;
}

std::set<unsigned> UIPagingScrollView::visiblePageIndexes() const {
    std::set<unsigned> indexes;
    for (auto& page : visiblePages_) indexes.insert(pageIndex(*page));
    return indexes;
}

unsigned UIPagingScrollView::indexForPageView(const UIView& view) const {
    // The stored index alone proves nothing, since a recycled view keeps its last number; being in
    // visiblePages_ is what counts.
    for (auto& page : visiblePages_)
        if (page.get() == &view) return pageIndex(view);
    return UIViewNoPageIndex;
}

// Index and frame are set before the delegate is told, so it sees the view already in its slot.
// This also runs for pages that are placed already, after a layout or a renumbering, so the
// delegate can hear of the same view repeatedly.
void UIPagingScrollView::configurePage(UIView& page, unsigned index) {
    setPageIndex(page, index);
    page.setFrame(frameForPageAtIndex(index));
    if (auto delegate = pagingDelegate()) delegate->pagingScrollViewWillDisplayView(*this, page, index);
}

// The reference must not point into visiblePages_: the erase would shift or destroy that element
// before it is pushed to the recycled set. Callers therefore loop over a copy or a separate
// vector.
void UIPagingScrollView::recycle(const std::shared_ptr<UIView>& page) {
    page->removeFromSuperview();
    std::erase(visiblePages_, page);
    recycledPages_.push_back(page);
}

std::shared_ptr<UIView> UIPagingScrollView::placeNewPage(UIPagingScrollViewDelegate& delegate, unsigned index) {
    auto page = delegate.pagingScrollViewViewForPageAtIndex(*this, index);
    if (!page) return nullptr;
    // A page handed back without being dequeued must not stay in the recycled set twice.
    std::erase(recycledPages_, page);
    // Callers may be inside an animation block. Setting the start alpha and frame without
    // animation means the view does not fly in from its old place, and only the alpha the caller
    // sets afterwards fades.
    UIView::performWithoutAnimation([&] {
        page->setAlpha(0);
        page->setFrame(frameForPageAtIndex(index));
    });
    configurePage(*page, index);
    addSubview(page);
    visiblePages_.push_back(page);
    return page;
}

void UIPagingScrollView::tilePages() { tilePagesForBounds(touchZone()); }

void UIPagingScrollView::tilePagesForBounds(CGRect rect) {
    // Delegate calls below may drop the last outside owner; this reference keeps the pager alive
    // until the method returns.
    auto keep = weak_from_this().lock();
    if (numberOfPages_ == 0) {
        for (auto& page : std::vector(visiblePages_)) recycle(page);
        return;
    }
    const float width = bounds().size.width;
    // Before the pager has a width there are no slots to divide by, and the placed pages are left
    // alone.
    if (width <= 0) return;
    // For a pager 200 wide at x 60 in a superview 320 wide, resting on page 2, the zone runs from
    // 400 to 720. First is floor((400 - 60) / 200) = 1 and last is floor(719 / 200) = 3. The 1
    // taken off keeps a right edge lying exactly on a page border from bringing in the next page.
    // Doubles let last go negative in a far over-pull to the left; the loop below then places
    // nothing.
    const double first = std::max(0.0, std::floor((double(CGRectGetMinX(rect)) - frame().origin.x) / width));
    const double last = std::min(double(numberOfPages_ - 1), std::floor((double(CGRectGetMaxX(rect)) - 1) / width));
    for (auto& page : std::vector(visiblePages_)) {
        const double index = pageIndex(*page);
        if (index < first || index > last) recycle(page);
    }
    if (auto delegate = pagingDelegate()) {
        for (double i = first; i <= last; ++i) {
            const auto index = unsigned(i);
            if (isDisplayingPageForIndex(index)) continue;
            // When the delegate returns no view the slot stays empty, and the next tiling asks for
            // it again.
            if (auto page = placeNewPage(*delegate, index)) page->setAlpha(alphaForPageAtIndex(index));
        }
    }
    // Selection changes fade; a block is only opened when some page's alpha is due to change.
    const bool changes = std::any_of(visiblePages_.begin(), visiblePages_.end(), [this](const auto& page) {
        return page->alpha() != alphaForPageAtIndex(pageIndex(*page));
    });
    if (!changes) return;
    UIView::beginAnimations("");
    for (auto& page : visiblePages_) page->setAlpha(alphaForPageAtIndex(pageIndex(*page)));
    UIView::commitAnimations();
}

// Selection.

void UIPagingScrollView::_sendPageChangedDelegate() {
    if (!window() || selectionFrozen_) return;
    if (auto delegate = pagingDelegate()) delegate->pagingScrollViewDidChangeSelection(*this);
}

void UIPagingScrollView::reloadData() {
    auto keep = weak_from_this().lock();
    for (auto& page : visiblePages_) page->removeFromSuperview();
    visiblePages_.clear();
    recycledPages_.clear();
    auto delegate = pagingDelegate();
    setNumberOfPages(delegate ? delegate->numberOfPagesInPagingScrollView(*this) : 0);
    const unsigned before = selectedPageIndex_;
    // Without pages the selection stays; with pages one past them (or none) becomes the first.
    if (numberOfPages_ > 0 && selectedPageIndex_ > numberOfPages_ - 1) selectedPageIndex_ = 0;
    setContentOffset(offsetForPage(selectedPageIndex_));
    // Setting the count only marked the content for layout; forcing it here gives the row its new
    // size and offset before pages are tiled.
    layoutIfNeeded();
    tilePages();
    // Announced last, so the delegate finds the new pages in place when it looks them up.
    if (selectedPageIndex_ != before) _sendPageChangedDelegate();
}

void UIPagingScrollView::setSelectedPageIndex(unsigned index, bool animated) {
    if (index == selectedPageIndex_) return;
    // Stored before the offset moves: scrollViewDidScroll then works out the same index, sees no
    // change and announces nothing.
    selectedPageIndex_ = index;
    if (!animated) {
        setContentOffset(offsetForPage(index));
        return;
    }
    // While this is above 0, the pages passed on the way are not taken as selections. The end of
    // the scroll animation counts it down again.
    ++scrollingLayout_;
    setContentOffset(offsetForPage(index), true);
}

void UIPagingScrollView::scrollViewDidScroll(UIScrollView&) {
    auto keep = weak_from_this().lock();
    const float width = frame().size.width;
    if (scrollingLayout_ == 0 && width > 0 && numberOfPages_ > 0) {
        // Half a point early, as the row has always rounded. An over-pull far to the left gives
        // a negative index, which means the first page, not one past the end.
        const double raw = std::trunc((double(contentOffset().x) + 0.5 + width * 0.5) / width);
        // With width 320, offset 159.5 gives (159.5 + 0.5 + 160) / 320 = 1 and so page 1, while
        // offset 159 still gives page 0. Clamping happens before the conversion because a negative
        // double has no valid unsigned value.
        const auto index = unsigned(std::clamp(raw, 0.0, double(numberOfPages_ - 1)));
        if (index != selectedPageIndex_) {
            selectedPageIndex_ = index;
            _sendPageChangedDelegate();
        }
    }
    // Tiling follows the selection update, so the alphas it sets belong to the new selected page.
    tilePages();
    if (auto delegate = pagingDelegate()) delegate->pagingScrollViewDidScroll(*this);
}

void UIPagingScrollView::scrollViewDidEndScrollingAnimation(UIScrollView&) {
    // The floor at 0 covers animated offset changes that did not come through setSelectedPageIndex
    // and were never counted.
    scrollingLayout_ = std::max(0, scrollingLayout_ - 1);
    _sendPageChangedDelegate();
}

void UIPagingScrollView::scrollViewDidEndDecelerating(UIScrollView&) {
    if (auto delegate = pagingDelegate()) delegate->pagingScrollViewDidStabilizeOnSelection(*this);
}

// Layout.

void UIPagingScrollView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // Layout passes with no change of count or frame stop here, so an ordinary pass neither moves
    // the offset nor reconfigures pages.
    if (!needsContentLayout_) return;
    auto keep = weak_from_this().lock();
    setContentSize(contentSizeForPages());
    if (selectedPageIndex_ != UIViewNoPageIndex) {
        // Moving the offset can run scrollViewDidScroll, and the freeze keeps that from reaching
        // the delegate as a change of selection.
        selectionFrozen_ = true;
        setContentOffset(offsetForPage(selectedPageIndex_));
        selectionFrozen_ = false;
    }
    // Placed pages keep their index and get the frame for the current width. The loop uses a copy
    // because configurePage calls the delegate, which may alter the list.
    for (auto& page : std::vector(visiblePages_)) configurePage(*page, pageIndex(*page));
    needsContentLayout_ = false;
}

void UIPagingScrollView::setFrame(CGRect newFrame) {
    needsContentLayout_ = true;
    selectionFrozen_ = true;
    // A scroll step during the resize would pair the old offset with the new width. Offset 640 is
    // page 2 at width 320, but at 480 it computes to (640 + 0.5 + 240) / 480 = 1.8, page 1. The
    // remembered index is put back and the row moved to 960.
    const unsigned remembered = selectedPageIndex_;
    UIScrollView::setFrame(newFrame);
    selectionFrozen_ = false;
    if (selectedPageIndex_ != remembered) {
        selectedPageIndex_ = remembered;
        setContentOffset(offsetForPage(remembered));
    }
    setNeedsLayout();
}

// Touches.

bool UIPagingScrollView::touchesShouldCancelInContentView(UIView* view) {
    if (auto decider = dynamic_cast<UIScrollViewContentTouchCancelling*>(view))
        return decider->scrollViewShouldCancelContentTouches(*this);
    return UIScrollView::touchesShouldCancelInContentView(view);
}

bool UIPagingScrollView::pointInside(CGPoint point, UIEvent* event) {
    if (!supportsLargeTouchZone_) return UIScrollView::pointInside(point, event);
    // The horizontal position is not tested, so touches beside a narrow pager count as inside it.
    return point.y >= 0 && point.y < CGRectGetMaxY(bounds());
}

// Animations.

void UIPagingScrollView::insertItemsAtIndexes(const IndexSet& indexes, std::function<void(bool)> completion) {
    numberOfPages_ += unsigned(indexes.size());
    setContentSize(contentSizeForPages());
    // The indexes are positions in the finished row, taken in ascending order. With pages 0, 1 and
    // 2 placed and {1, 3} inserted, the first step gives 0, 2, 3 and the second 0, 2, 4, which
    // leaves 1 and 3 free.
    for (size_t inserted : indexes)
        for (auto& page : visiblePages_)
            if (pageIndex(*page) >= inserted) setPageIndex(*page, pageIndex(*page) + 1);
    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<UIPagingScrollView>(weak.lock()); };
    UIView::animateWithDuration(
        kAnimationDuration,
        [this] {
            for (auto& page : std::vector(visiblePages_)) {
                page->setAlpha(alphaForPageAtIndex(pageIndex(*page)));
                configurePage(*page, pageIndex(*page));
            }
        },
        [self, indexes, completion = std::move(completion)](bool) {
            auto pager = self();
            // If the pager is gone by now the chain ends, and the caller's completion is not run.
            if (!pager) return;
            UIView::animateWithDuration(
                kAnimationDuration,
                [&pager, &indexes] {
                    auto delegate = pager->pagingDelegate();
                    if (!delegate) return;
                    // Every inserted page is placed, even one out of range; the tiling at the end
                    // recycles those that do not belong on screen.
                    for (size_t index : indexes)
                        if (auto page = pager->placeNewPage(*delegate, unsigned(index)))
                            page->setAlpha(pager->alphaForPageAtIndex(unsigned(index)));
                },
                [self, completion](bool finished) {
                    if (auto pager = self()) pager->tilePages();
                    if (completion) completion(finished);
                });
        });
}

void UIPagingScrollView::removeItemsAtIndexes(const IndexSet& indexes, bool) {
    if (indexes.empty()) return;
    auto keep = weak_from_this().lock();
    const auto removed = unsigned(indexes.size());
    // The pages that will slide in from the right are placed first, in their present slots.
    if (auto delegate = pagingDelegate(); delegate && !visiblePages_.empty()) {
        unsigned highest = 0;
        for (auto& page : visiblePages_) highest = std::max(highest, pageIndex(*page));
        for (unsigned i = highest + 1; i <= highest + removed && i < numberOfPages_; ++i) {
            // The delegate is asked by the page's number after the removal, so its data must
            // already lack the removed pages. With page 3 the highest placed and two pages
            // removed, slots 4 and 5 are filled with the future pages 2 and 3.
            auto page = delegate->pagingScrollViewViewForPageAtIndex(*this, i - removed);
            if (!page) continue;
            std::erase(recycledPages_, page);
            configurePage(*page, i - removed);
            // The view was configured under its final number but takes its present one here, so
            // the slide below renumbers it like the other pages.
            setPageIndex(*page, i);
            page->setAlpha(alphaForPageAtIndex(i));
            page->setFrame(frameForPageAtIndex(i));
            addSubview(page);
            visiblePages_.push_back(page);
        }
    }
    std::vector<std::shared_ptr<UIView>> going;
    for (auto& page : visiblePages_)
        if (indexes.count(pageIndex(*page))) going.push_back(page);
    numberOfPages_ = removed >= numberOfPages_ ? 0 : numberOfPages_ - removed;
    // A selection beyond the shortened row moves to the last page: of 5 pages with page 4
    // selected, removing two leaves page 2 selected. Otherwise the number stays the same.
    if (selectedPageIndex_ != UIViewNoPageIndex && selectedPageIndex_ >= numberOfPages_)
        selectedPageIndex_ = numberOfPages_ == 0 ? UIViewNoPageIndex : numberOfPages_ - 1;

    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<UIPagingScrollView>(weak.lock()); };
    UIView::animateWithDuration(
        kAnimationDuration,
        [&going] {
            for (auto& page : going) page->setAlpha(0);
        },
        [self, going, indexes](bool) {
            auto pager = self();
            if (!pager) return;
            for (auto& page : going) {
                pager->recycle(page);
                // The fade left these views at alpha 0; they wait in the recycled set fully
                // visible.
                page->setAlpha(1);
            }
            UIView::animateWithDuration(
                kAnimationDuration,
                [&pager, &indexes] {
                    // Each page moves down by the number of removed pages before it, so several
                    // removed at once renumber soundly.
                    for (auto& page : std::vector(pager->visiblePages_)) {
                        const unsigned index = pageIndex(*page);
                        // After removing {1, 3}, page 4 has two removed pages below it and becomes
                        // 2, page 2 becomes 1, and page 0 is left alone.
                        const auto below = unsigned(std::distance(indexes.begin(), indexes.lower_bound(index)));
                        if (below == 0) continue;
                        pager->configurePage(*page, index - below);
                        page->setAlpha(pager->alphaForPageAtIndex(index - below));
                    }
                },
                [self](bool) {
                    auto pager = self();
                    if (!pager) return;
                    UIView::animateWithDuration(
                        kAnimationDuration,
                        [&pager] {
                            pager->setContentSize(pager->contentSizeForPages());
                            // A row that lost its last pages must not rest past its content.
                            const float end = pager->offsetForPage(UIViewNoPageIndex).x;
                            // From 5 pages to 3 at width 320 the end is 640, so a row resting at
                            // 1280 is brought back to the selected page.
                            if (pager->contentOffset().x > end)
                                pager->setContentOffset(pager->offsetForPage(pager->selectedPageIndex_));
                        },
                        [self](bool) {
                            if (auto pager = self()) pager->tilePages();
                        });
                });
        });
}

void UIPagingScrollView::moveItemsAwayFromCenter(bool animated, bool hideCenterItem, std::function<void(bool)> completion) {
    if (hideCenterItem)
        if (UIView* center = viewForPageAtIndex(selectedPageIndex_))
            UIView::performWithoutAnimation([center] { center->setAlpha(0); });
    const float distance = 2 * frame().size.width;
    auto spread = [this, distance] {
        // Only frames change here, not indexes, so moveItemsIntoCenter can work out each page's
        // way back from its index.
        for (auto& page : visiblePages_) {
            const unsigned index = pageIndex(*page);
            if (index == selectedPageIndex_) continue;
            CGRect f = page->frame();
            f.origin.x += index > selectedPageIndex_ ? distance : -distance;
            page->setFrame(f);
        }
    };
    if (animated) {
        UIView::animateWithDuration(kAnimationDuration, spread, std::move(completion));
        return;
    }
    spread();
    if (completion) completion(true);
}

void UIPagingScrollView::moveItemsIntoCenter(bool animated) {
    auto gather = [this] {
        for (auto& page : visiblePages_) {
            const unsigned index = pageIndex(*page);
            // The selected page was never moved, at most hidden, so it needs its alpha back and no
            // frame.
            if (index == selectedPageIndex_) page->setAlpha(1);
            else page->setFrame(frameForPageAtIndex(index));
        }
    };
    if (!animated) {
        gather();
        reloadData();
        return;
    }
    std::weak_ptr<UIResponder> weak = weak_from_this();
    UIView::animateWithDuration(kAnimationDuration, gather, [weak](bool) {
        if (auto pager = std::static_pointer_cast<UIPagingScrollView>(weak.lock())) pager->reloadData();
    });
}

}  // namespace mv

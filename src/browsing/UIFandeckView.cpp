/*
 * Turns a horizontal scroll offset into a selected page and a small set of live page views. A
 * scroll picks the nearest page, reports a changed selection to the delegate and then tiles: pages
 * outside the widened visible area go to pools by identifier, and the delegate supplies the
 * missing ones. A new page count or frame marks the content for layout, which the next layout pass
 * carries out. Reloading, layout and resizing hold back selection messages while the geometry is
 * in flux. The card view at the end draws its colours as bands.
 */
#include "browsing/UIFandeckView.h"

#include "browsing/CLColorView.h"
#include "browsing/GuidePageCard.h"
#include "platform/ui/view/ViewAssociation.h"

#include <algorithm>
#include <cmath>

namespace mv {

// Page index and identifier, kept beside the view for as long as it lives.

namespace {

struct PageTag {
    unsigned index = UIFandeckViewNoPage;
    std::string identifier;
};

// One table shared by all pagers, built on first use.
ViewAssociation<PageTag>& pageTags() {
    static ViewAssociation<PageTag> tags;
    return tags;
}

// May give null; the readers below turn that into no page or an empty identifier.
const PageTag* findTag(const UIView& view) { return pageTags().find(view); }
PageTag& tagOf(UIView& view) { return pageTags().of(view); }

}  // namespace

unsigned fandeckPageIndex(const UIView& view) {
    const PageTag* tag = findTag(view);
    return tag ? tag->index : UIFandeckViewNoPage;
}

void setFandeckPageIndex(UIView& view, unsigned index) { tagOf(view).index = index; }

std::string fandeckPageIdentifier(const UIView& view) {
    const PageTag* tag = findTag(view);
    return tag ? tag->identifier : std::string();
}

void setFandeckPageIdentifier(UIView& view, std::string identifier) { tagOf(view).identifier = std::move(identifier); }

// The pager.

UIFandeckView::UIFandeckView(CGRect frame) : UIScrollView(frame) {
    setBackgroundColor(UIColor::blackColor());
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setPagingEnabled(false);
    setContentSize(CGSizeZero);
    // Neighbouring pages stay visible beyond the pager's own edges.
    setClipsToBounds(false);
    setOwnDelegate(this);
}

// Unhooks the self-reference before the base class is torn down, so no scroll callback can reach
// members that are already gone.
UIFandeckView::~UIFandeckView() { setOwnDelegate(nullptr); }

void UIFandeckView::setFandeckDelegate(std::weak_ptr<UIFandeckViewDelegate> delegate) { fandeckDelegate_ = std::move(delegate); }

void UIFandeckView::setNumberOfPages(unsigned count) {
    numberOfPages_ = count;
    needsContentLayout_ = true;
    setNeedsLayout();
}

// The slot is a full page width and the insets shrink the page inside it: at width 320 with 10
// left and right, page 2 starts at 650 and is 300 wide. Adding the bounds' y origin keeps pages in
// place under a vertical offset.
CGRect UIFandeckView::frameForPageAtIndex(unsigned index) const {
    const CGRect b = bounds();
    const UIEdgeInsets in = pageInset_;
    return CGRectMake(float(index) * b.size.width + in.left, b.origin.y + in.top, b.size.width - in.left - in.right,
                      b.size.height - in.top - in.bottom);
}

// The widened area measured in page widths, rounded up: 320 wide with 40 more on both sides is 400
// / 320, so 2. Zero while the view has no width.
unsigned UIFandeckView::maximumNumberOfVisibleItems() const {
    const float W = pageWidth();
    return W > 0 ? unsigned(std::ceil((W + 2 * touchZoneOffset_.width) / W)) : 0;
}

float UIFandeckView::alphaForPageAtIndex(unsigned index) const {
    if (index == selectedPageIndex_ || !highlightsSelectedPage_) return 1.0f;
    return 0.5f;
}

// Pages.

UIView* UIFandeckView::viewForPageAtIndex(unsigned index) const {
    for (auto& page : visiblePages_)
        if (fandeckPageIndex(*page) == index) return page.get();
    return nullptr;
}

std::set<unsigned> UIFandeckView::visiblePageIndexes() const {
    std::set<unsigned> indexes;
    for (auto& page : visiblePages_) indexes.insert(fandeckPageIndex(*page));
    return indexes;
}

// Matches the view itself before reading its tag, because a pooled page still carries the index it
// last showed.
unsigned UIFandeckView::indexForPageView(const UIView& view) const {
    for (auto& page : visiblePages_)
        if (page.get() == &view) return fandeckPageIndex(view);
    return UIFandeckViewNoPage;
}

// Takes the page recycled last. It leaves the pool before the delegate prepares it, so it cannot
// be handed out twice; the caller then owns it.
std::shared_ptr<UIView> UIFandeckView::dequeueRecycledPageWithIdentifier(const std::string& identifier) {
    auto pool = recycledPageSets_.find(identifier);
    if (pool == recycledPageSets_.end() || pool->second.empty()) return nullptr;
    auto page = std::move(pool->second.back());
    pool->second.pop_back();
    if (auto delegate = fandeckDelegate()) delegate->fandeckViewPreparePageViewForReuse(*this, *page);
    return page;
}

void UIFandeckView::recycle(const std::shared_ptr<UIView>& page) {
    recycledPageSets_[fandeckPageIdentifier(*page)].push_back(page);
    page->removeFromSuperview();
}

void UIFandeckView::layoutPage(UIView& page, unsigned index) {
    auto delegate = fandeckDelegate();
    if (delegate && delegate->respondsToWillLayout()) {
        delegate->fandeckViewWillLayoutView(*this, page, index);
        return;
    }
    // Sets bounds and centre instead of the frame, which is not meaningful on a view with a
    // transform.
    CGRect f = frameForPageAtIndex(index);
    page.setBounds(CGRectMake(0, 0, f.size.width, f.size.height));
    page.setCenter(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
}

// The index is stored first so that the delegate can already read it from the page; the display
// message comes before placement.
void UIFandeckView::configurePage(UIView& page, unsigned index) {
    setFandeckPageIndex(page, index);
    auto delegate = fandeckDelegate();
    if (delegate && delegate->respondsToWillDisplay()) delegate->fandeckViewWillDisplayView(*this, page, index);
    layoutPage(page, index);
}

void UIFandeckView::tilePages() {
    if (numberOfPages_ == 0) {
        for (auto& page : visiblePages_) page->removeFromSuperview();
        visiblePages_.clear();
        recycledPageSets_.clear();
        return;
    }
    const float W = pageWidth();
    if (W <= 0) return;
    const CGRect area = CGRectInset(bounds(), -touchZoneOffset_.width, -touchZoneOffset_.height);
    // Example at width 320 with no touch zone: offset 320 spans 320 to 640, giving pages 1 and 2,
    // since a page touched only at its edge counts. Signed 64-bit values let a pull before the
    // start go negative; if last falls below first, no page is kept or made.
    const int64_t first = std::max<int64_t>(0, int64_t(std::floor(CGRectGetMinX(area) / W)));
    const int64_t last = std::min<int64_t>(int64_t(std::floor(CGRectGetMaxX(area) / W)), int64_t(numberOfPages_) - 1);

    auto leaving = std::stable_partition(visiblePages_.begin(), visiblePages_.end(), [&](const auto& page) {
        int64_t index = fandeckPageIndex(*page);
        return index >= first && index <= last;
    });
    // Copied out first so the views outlive the erase. Recycling before the delegate is asked lets
    // it reuse these pages in the same pass.
    std::vector<std::shared_ptr<UIView>> gone(leaving, visiblePages_.end());
    visiblePages_.erase(leaving, visiblePages_.end());
    for (auto& page : gone) recycle(page);

    auto delegate = fandeckDelegate();
    for (int64_t i = first; i <= last && delegate; ++i) {
        if (isDisplayingPageForIndex(unsigned(i))) continue;
        auto page = delegate->fandeckViewViewForPageAtIndex(*this, unsigned(i));
        if (!page) continue;
        // A reused page still has its old position; inside a surrounding animation it would
        // otherwise fly to the new one.
        UIView::performWithoutAnimation([&] { configurePage(*page, unsigned(i)); });
        addSubview(page);
        visiblePages_.push_back(page);
    }
    // Pages that stayed are placed again too, because their frames depend on the bounds; a
    // delegate that does its own layout is thus called on each scroll step.
    for (auto& page : visiblePages_) layoutPage(*page, fandeckPageIndex(*page));
}

// Selection.

void UIFandeckView::selectionChanged() {
    // Without a window, or while suppressed, the message is dropped, not queued.
    if (window() == nullptr || disableLayoutPageChanges_) return;
    if (auto delegate = fandeckDelegate()) delegate->fandeckViewDidChangeSelection(*this);
}

void UIFandeckView::scrollViewDidScroll(UIScrollView&) {
    const float W = pageWidth();
    if (disableScrollingLayout_ == 0 && W > 0) {
        // Before the first page the nearest page is the first.
        float raw = std::trunc((contentOffset().x + 0.5f + W / 2) / W);
        // The page changes at half a width: at width 320, offset 159 gives 319.5 / 320, page 0,
        // and 160 gives page 1. Negative values are caught before the cast, which is undefined for
        // them.
        unsigned p = raw > 0 ? unsigned(raw) : 0;
        if (p != selectedPageIndex_) {
            if (numberOfPages_ > 0) p = std::min(p, numberOfPages_ - 1);
            selectedPageIndex_ = p;
            if (p < numberOfPages_) selectionChanged();
        }
    }
    // Tiling goes on even while selection tracking is off, so pages passed during an animated jump
    // still appear.
    tilePages();
}

void UIFandeckView::setSelectedPageIndex(unsigned index, bool animated) {
    if (index == selectedPageIndex_) return;
    // Stored before the move, so a scroll callback that arrives at the same page sees no change.
    // The index is not checked against the page count.
    selectedPageIndex_ = index;
    const CGPoint target = CGPointMake(float(index) * pageWidth(), 0);
    if (animated) {
        // Keeps the pages passed on the way from being selected: a jump from 0 to 3 does not
        // select 1 and 2. The end of the animation lifts this and reports the selection.
        ++disableScrollingLayout_;
        setContentOffset(target, true);
    } else {
        setContentOffset(target);
    }
}

void UIFandeckView::scrollViewDidEndScrollingAnimation(UIScrollView&) {
    // The test keeps the count from going negative after an animated scroll that
    // setSelectedPageIndex did not start.
    if (disableScrollingLayout_ > 0) --disableScrollingLayout_;
    selectionChanged();
}

void UIFandeckView::reloadData() {
    for (auto& page : visiblePages_) page->removeFromSuperview();
    visiblePages_.clear();
    recycledPageSets_.clear();
    const unsigned before = selectedPageIndex_;
    auto delegate = fandeckDelegate();
    setNumberOfPages(delegate ? delegate->numberOfPagesFandeckView(*this) : 0);
    // The no-page value is also above the last index, so the first load with pages selects page 0.
    // With 5 pages cut to 3, a selection of 4 falls back to 0 as well.
    if (numberOfPages_ > 0 && selectedPageIndex_ > numberOfPages_ - 1) selectedPageIndex_ = 0;
    // With no pages there is nothing to scroll to: the row rests at its start.
    const float x = numberOfPages_ > 0 && selectedPageIndex_ != UIFandeckViewNoPage ? float(selectedPageIndex_) * pageWidth() : 0;
    // The previous value is restored afterwards, so a caller's own suppression survives.
    const bool suppressed = disableLayoutPageChanges_;
    disableLayoutPageChanges_ = true;
    setContentOffset(CGPointMake(x, 0));
    layoutIfNeeded();
    disableLayoutPageChanges_ = suppressed;
    tilePages();
    // Compares with the start, so the reload as a whole yields at most one message here.
    if (selectedPageIndex_ != before) selectionChanged();
}

// Layout and touches.

void UIFandeckView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (!needsContentLayout_) return;
    const float W = pageWidth();
    setContentSize(CGSizeMake(W * float(numberOfPages_), bounds().size.height));
    // The no-page value times the width would be an enormous offset.
    if (selectedPageIndex_ != UIFandeckViewNoPage) {
        const bool suppressed = disableLayoutPageChanges_;
        disableLayoutPageChanges_ = true;
        setContentOffset(CGPointMake(float(selectedPageIndex_) * W, 0));
        disableLayoutPageChanges_ = suppressed;
    }
    for (auto& page : visiblePages_) configurePage(*page, fandeckPageIndex(*page));
    needsContentLayout_ = false;
}

// A new width changes which page an unchanged offset means: offset 640 is page 2 at width 320 but
// page 1 at 480. The old selection is then put back and the offset moved to 960.
void UIFandeckView::setFrame(CGRect frame) {
    needsContentLayout_ = true;
    const unsigned before = selectedPageIndex_;
    const bool suppressed = disableLayoutPageChanges_;
    disableLayoutPageChanges_ = true;
    UIScrollView::setFrame(frame);
    disableLayoutPageChanges_ = suppressed;
    if (selectedPageIndex_ != before && selectedPageIndex_ != UIFandeckViewNoPage) {
        selectedPageIndex_ = before;
        setContentOffset(CGPointMake(float(before) * frame.size.width, 0));
    }
}

// With the large touch zone on, a touch anywhere in the superview's bounds counts as inside, so
// pages shown beyond the pager's edges can be dragged.
bool UIFandeckView::pointInside(CGPoint point, UIEvent* event) {
    if (supportsLargeTouchZone_ && superview())
        return CGRectContainsPoint(superview()->bounds(), convertPointToView(point, superview()));
    return UIScrollView::pointInside(point, event);
}

bool UIFandeckView::touchesShouldCancelInContentView(UIView* view) {
    // A chip being dragged keeps its touch.
    if (auto chip = dynamic_cast<CLColorView*>(view)) return chip->scrollViewShouldCancelContentTouches(*this);
    return UIScrollView::touchesShouldCancelInContentView(view);
}

// The page card.

UIFandeckPageView::UIFandeckPageView(CGRect frame) : UIView(frame) {
    setBackgroundColor(nullptr);
    // Lets what lies behind show around the card's rounded corners.
    setOpaque(false);
}

void UIFandeckPageView::setColors(std::vector<std::shared_ptr<UIColor>> colors) {
    // Compares the pointers, not the colour values: equal colours in new objects still cause a
    // redraw.
    if (colors == colors_) return;
    colors_ = std::move(colors);
    setNeedsDisplay();
}

void UIFandeckPageView::drawColorInRect(const std::shared_ptr<UIColor>& color, CGRect rect, CGContext& context) {
    fillGuidePageBand(context, color, rect);
}

void UIFandeckPageView::drawRect(CGRect) {
    CGContext& context = *UIGraphicsGetCurrentContext();
    const CGRect card = drawGuidePageCard(context, bounds());
    // One band is requested per colour, so k indexes both lists; this relies on getting back no
    // more bands than requested.
    const auto bands = guidePageCardBands(card, colors_.size());
    for (size_t k = 0; k < bands.size(); ++k) drawColorInRect(colors_[k], bands[k], context);
}

}  // namespace mv

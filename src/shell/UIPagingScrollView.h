#pragma once
// A horizontally paging row of equal-width pages supplied by a delegate. Only the pages near the
// visible area exist as views; pages that scroll out of range wait in a recycled set until the
// delegate asks for one again. The page nearest the centre is the selected one, and the others
// can be dimmed. With the large touch zone the pager takes touches and shows pages across its
// superview's whole width, so a narrow pager in a wider view serves its neighbours too. Pages can
// be inserted and removed with animation, and the row can spread apart from the selected page
// and gather again. Main thread only.
#include "platform/foundation/IndexSet.h"
#include "platform/ui/scroll/ScrollView.h"
#include "shell/UIViewPages.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace mv {

class UIPagingScrollView;

class UIPagingScrollViewDelegate {
public:
    virtual ~UIPagingScrollViewDelegate() = default;
    // Asked by reloadData.
    virtual unsigned numberOfPagesInPagingScrollView(UIPagingScrollView& pager) = 0;
    // A view for the page, typically one from dequeueRecycledPage.
    virtual std::shared_ptr<UIView> pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager, unsigned index) = 0;
    // Each time a page view is configured for an index.
    virtual void pagingScrollViewWillDisplayView(UIPagingScrollView& pager, UIView& page, unsigned index) = 0;
    virtual void pagingScrollViewDidChangeSelection(UIPagingScrollView& pager) = 0;
    // A scroll by the user came to rest.
    virtual void pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView& pager) = 0;
    // A recycled view is about to be handed out again.
    virtual void pagingScrollViewPreparePageViewForReuse(UIPagingScrollView& pager, UIView& page) = 0;
    // Optional: every scroll step.
    virtual void pagingScrollViewDidScroll(UIPagingScrollView&) {}
};

class UIPagingScrollView : public UIScrollView, private UIScrollViewDelegate {
public:
    static constexpr double kAnimationDuration = 0.4;

    explicit UIPagingScrollView(CGRect frame = CGRectZero);

    std::shared_ptr<UIPagingScrollViewDelegate> pagingDelegate() const { return pagingDelegate_.lock(); }
    void setPagingDelegate(std::weak_ptr<UIPagingScrollViewDelegate> delegate) { pagingDelegate_ = std::move(delegate); }

    // Drops every page view, asks the delegate for the count and tiles again. A selection past
    // the new count becomes page 0; a changed selection is announced.
    void reloadData();
    unsigned numberOfPages() const { return numberOfPages_; }
    // The content is laid out again for the count in the next layout pass.
    void setNumberOfPages(unsigned count);

    unsigned selectedPageIndex() const { return selectedPageIndex_; }
    // Moves to the page at once; no change is announced.
    void setSelectedPageIndex(unsigned index) { setSelectedPageIndex(index, false); }
    // Animated, the change is announced once the scroll animation ends.
    void setSelectedPageIndex(unsigned index, bool animated);

    bool highlightsSelectedPage() const { return highlightsSelectedPage_; }
    void setHighlightsSelectedPage(bool on) { highlightsSelectedPage_ = on; }
    bool supportsLargeTouchZone() const { return supportsLargeTouchZone_; }
    void setSupportsLargeTouchZone(bool on) { supportsLargeTouchZone_ = on; }
    UIEdgeInsets pageInset() const { return pageInset_; }
    void setPageInset(UIEdgeInsets inset) { pageInset_ = inset; }

    // Any recycled view, taken out of the recycled set and prepared by the delegate; null when
    // none waits.
    std::shared_ptr<UIView> dequeueRecycledPage();
    // The placed view of the page, or null when the page is not placed.
    UIView* viewForPageAtIndex(unsigned index) const;
    bool isDisplayingPageForIndex(unsigned index) const { return viewForPageAtIndex(index) != nullptr; }
    std::vector<std::shared_ptr<UIView>> visiblePages() const { return visiblePages_; }
    std::set<unsigned> visiblePageIndexes() const;
    // The view's page index when it is a placed page, else UIViewNoPageIndex.
    unsigned indexForPageView(const UIView& view) const;

    CGRect frameForPageAtIndex(unsigned index) const;
    // Gives the view its index and page frame and tells the delegate.
    void configurePage(UIView& page, unsigned index);
    // Places the pages that meet the touch zone (or the bounds) and recycles the others.
    void tilePages();
    void tilePagesForBounds(CGRect rect);
    // Tells the delegate the selection changed, when the pager is in a window and the selection
    // is not frozen by a layout.
    void _sendPageChangedDelegate();

    // Every placed page takes its new index and slides to its slot, then the new pages fade in
    // (0.4 s each); the selection keeps its number.
    void insertItemsAtIndexes(const IndexSet& indexes, std::function<void(bool)> completion = nullptr);
    // The removed pages fade out, the pages after them slide down, then the content shrinks (0.4
    // s each). Always animated.
    void removeItemsAtIndexes(const IndexSet& indexes, bool animated = true);
    // The pages before the selected one move two widths to the left, those after it two to the
    // right; the selected page is hidden at once when asked.
    void moveItemsAwayFromCenter(bool animated, bool hideCenterItem, std::function<void(bool)> completion = nullptr);
    // The pages return to their slots and the selected one shows, then the pager reloads.
    void moveItemsIntoCenter(bool animated);

    bool touchesShouldCancelInContentView(UIView* view) override;
    bool pointInside(CGPoint point, UIEvent* event) override;
    void layoutSubviews() override;
    void setFrame(CGRect frame) override;

private:
    void scrollViewDidScroll(UIScrollView&) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override;
    void scrollViewDidEndDecelerating(UIScrollView&) override;

    float alphaForPageAtIndex(unsigned index) const;
    // Where the row rests with the page in the middle, kept within the pages.
    CGPoint offsetForPage(unsigned index) const;
    CGRect touchZone() const;
    CGSize contentSizeForPages() const;
    void recycle(const std::shared_ptr<UIView>& page);
    // A view from the delegate, placed for the index at alpha 0 without animation.
    std::shared_ptr<UIView> placeNewPage(UIPagingScrollViewDelegate& delegate, unsigned index);

    std::weak_ptr<UIPagingScrollViewDelegate> pagingDelegate_;
    std::vector<std::shared_ptr<UIView>> visiblePages_;
    std::vector<std::shared_ptr<UIView>> recycledPages_;
    unsigned numberOfPages_ = 0;
    unsigned selectedPageIndex_ = UIViewNoPageIndex;
    bool highlightsSelectedPage_ = true;
    bool supportsLargeTouchZone_ = true;
    UIEdgeInsets pageInset_{};
    bool needsContentLayout_ = true;
    // Above 0 while a programmatic animated scroll runs: the offset does not pick the selection.
    int scrollingLayout_ = 0;
    // While a new frame is applied or the layout moves the offset to the selection: no change
    // is announced.
    bool selectionFrozen_ = false;
};

}  // namespace mv

#pragma once
// A horizontal pager of page views, one page per view width: pages are made lazily through the
// delegate, only the pages near the visible area are kept, and the others wait for reuse in
// pools keyed by their page identifier. UIFandeckPageView draws one guide page as a white card
// of colour bands.
#include "platform/ui/scroll/ScrollView.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mv {

class UIFandeckView;

// No page: no selection, a view never given an index.
inline constexpr unsigned UIFandeckViewNoPage = 0x7FFFFFFF;

// A page's index and identifier travel with the view itself.
unsigned fandeckPageIndex(const UIView& view);
void setFandeckPageIndex(UIView& view, unsigned index);
std::string fandeckPageIdentifier(const UIView& view);
void setFandeckPageIdentifier(UIView& view, std::string identifier);
// A view of class V with the frame and the identifier.
template <class V>
std::shared_ptr<V> fandeckPageWithFrame(CGRect frame, std::string identifier) {
    auto view = std::make_shared<V>(frame);
    setFandeckPageIdentifier(*view, std::move(identifier));
    return view;
}

class UIFandeckViewDelegate {
public:
    virtual ~UIFandeckViewDelegate() = default;
    virtual unsigned numberOfPagesFandeckView(UIFandeckView& fandeckView) = 0;
    // A new page, or one from dequeueRecycledPageWithIdentifier.
    virtual std::shared_ptr<UIView> fandeckViewViewForPageAtIndex(UIFandeckView& fandeckView, unsigned index) = 0;
    virtual void fandeckViewPreparePageViewForReuse(UIFandeckView& fandeckView, UIView& page) = 0;
    virtual void fandeckViewDidChangeSelection(UIFandeckView& fandeckView) = 0;
    // Optional: before a page is laid out (answered when respondsToWillDisplay says so).
    virtual bool respondsToWillDisplay() const { return false; }
    virtual void fandeckViewWillDisplayView(UIFandeckView&, UIView& /*page*/, unsigned /*index*/) {}
    // Optional: the delegate places the page itself (when respondsToWillLayout says so).
    virtual bool respondsToWillLayout() const { return false; }
    virtual void fandeckViewWillLayoutView(UIFandeckView&, UIView& /*page*/, unsigned /*index*/) {}
};

class UIFandeckView : public UIScrollView, private UIScrollViewDelegate {
public:
    explicit UIFandeckView(CGRect frame);
    ~UIFandeckView() override;

    std::shared_ptr<UIFandeckViewDelegate> fandeckDelegate() const { return fandeckDelegate_.lock(); }
    void setFandeckDelegate(std::weak_ptr<UIFandeckViewDelegate> delegate);

    void reloadData();
    unsigned numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(unsigned count);
    unsigned selectedPageIndex() const { return selectedPageIndex_; }
    void setSelectedPageIndex(unsigned index) { setSelectedPageIndex(index, false); }
    void setSelectedPageIndex(unsigned index, bool animated);

    // Any page of that identifier's pool, taken out of it and prepared by the delegate.
    std::shared_ptr<UIView> dequeueRecycledPageWithIdentifier(const std::string& identifier);
    UIView* viewForPageAtIndex(unsigned index) const;
    bool isDisplayingPageForIndex(unsigned index) const { return viewForPageAtIndex(index) != nullptr; }
    std::set<unsigned> visiblePageIndexes() const;
    std::vector<std::shared_ptr<UIView>> visiblePages() const { return visiblePages_; }
    unsigned indexForPageView(const UIView& view) const;
    CGRect frameForPageAtIndex(unsigned index) const;
    unsigned maximumNumberOfVisibleItems() const;
    void configurePage(UIView& page, unsigned index);
    void tilePages();

    CGSize touchZoneOffset() const { return touchZoneOffset_; }
    void setTouchZoneOffset(CGSize offset) { touchZoneOffset_ = offset; }
    UIEdgeInsets pageInset() const { return pageInset_; }
    void setPageInset(UIEdgeInsets inset) { pageInset_ = inset; }
    bool supportsLargeTouchZone() const { return supportsLargeTouchZone_; }
    void setSupportsLargeTouchZone(bool on) { supportsLargeTouchZone_ = on; }
    bool highlightsSelectedPage() const { return highlightsSelectedPage_; }
    void setHighlightsSelectedPage(bool on) { highlightsSelectedPage_ = on; }
    float alphaForPageAtIndex(unsigned index) const;

    bool pointInside(CGPoint point, UIEvent* event) override;
    bool touchesShouldCancelInContentView(UIView* view) override;
    void layoutSubviews() override;
    void setFrame(CGRect frame) override;

private:
    void scrollViewDidScroll(UIScrollView&) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override;
    void layoutPage(UIView& page, unsigned index);
    void selectionChanged();
    void recycle(const std::shared_ptr<UIView>& page);
    float pageWidth() const { return bounds().size.width; }

    std::map<std::string, std::vector<std::shared_ptr<UIView>>> recycledPageSets_;
    std::vector<std::shared_ptr<UIView>> visiblePages_;
    unsigned numberOfPages_ = 0;
    unsigned selectedPageIndex_ = UIFandeckViewNoPage;
    CGSize touchZoneOffset_{};
    bool supportsLargeTouchZone_ = true;
    bool needsContentLayout_ = true;
    int disableScrollingLayout_ = 0;
    bool disableLayoutPageChanges_ = false;
    bool highlightsSelectedPage_ = true;
    UIEdgeInsets pageInset_{};
    std::weak_ptr<UIFandeckViewDelegate> fandeckDelegate_;
};

// One guide page as a white rounded card of horizontal colour bands.
class UIFandeckPageView : public UIView {
public:
    explicit UIFandeckPageView(CGRect frame = CGRectZero);
    const std::vector<std::shared_ptr<UIColor>>& colors() const { return colors_; }
    // Redraws only for a different list; a null entry leaves its band white.
    void setColors(std::vector<std::shared_ptr<UIColor>> colors);
    void drawColorInRect(const std::shared_ptr<UIColor>& color, CGRect rect, CGContext& context);
    void drawRect(CGRect rect) override;

private:
    std::vector<std::shared_ptr<UIColor>> colors_;
};

}  // namespace mv

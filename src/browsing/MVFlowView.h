#pragma once
// A horizontally scrolling row of item views in one of two layouts: the carousel, whose items
// stand on a line in perspective, turn away from the centre and show a reflection, and the fan,
// whose items pivot about one point near their lower right corner like an opened fan deck. Only
// the items near the visible area are alive; the others wait in a reuse queue. The selection
// follows the scroll position. An index strip under the row shows where the row stands.
#include "browsing/MVFlowItem.h"
#include "browsing/MVFlowViewIndexView.h"
#include "platform/foundation/Range.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/scroll/ScrollView.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// No item: no selection, no pinned item, an empty range's location.
inline constexpr unsigned MVFlowViewNoIndex = 0x7FFFFFFF;

enum MVFlowViewLayoutType : int { MVFlowViewLayoutTypeCarousel = 0, MVFlowViewLayoutTypeFan = 1 };

// How one item is treated by a layout pass.
enum class MVFlowItemLayoutType : unsigned { Normal = 0, AddItem = 1, RemoveItem = 2, AppearOnRight = 3, AppearOnLeft = 4 };

class MVFlowViewDataSource {
public:
    virtual ~MVFlowViewDataSource() = default;
    virtual unsigned numberOfItemsInflowView(MVFlowView& flowView) = 0;
    virtual std::shared_ptr<MVFlowItem> flowViewItemAtIndex(MVFlowView& flowView, unsigned index) = 0;
    // The image of the index strip (and the top strip) at that size; nil: none.
    virtual std::shared_ptr<UIImage> flowViewImageForIndexReferenceOfSize(MVFlowView&, CGSize) { return nullptr; }
    virtual void flowViewTappedItem(MVFlowView&, MVFlowItem&, CGPoint /*pointInItem*/) {}
    // Never sent: an item counts single taps only, a double tap is no choice.
    virtual void flowViewDoubleTappedItem(MVFlowView&, MVFlowItem&, CGPoint /*pointInItem*/) {}
    virtual void flowViewSelectionDidChange(MVFlowView&) {}
    virtual void flowViewDidBeginScrolling(MVFlowView&) {}
    virtual void flowViewDidFinishScrolling(MVFlowView&) {}
};

// The row's scroll view: content touches may always be cancelled when the row starts to move.
class MVFlowScrollView : public UIScrollView {
public:
    MVFlowScrollView(CGRect frame, UIScrollViewDelegate* owner);
    bool touchesShouldCancelInContentView(UIView*) override { return true; }
    // The owner is going; the scroll view may outlive it in someone's hands.
    void detachOwner() { setOwnDelegate(nullptr); }
};

class MVFlowView : public UIView, public UIScrollViewDelegate {
public:
    explicit MVFlowView(CGRect frame);
    ~MVFlowView() override;

    static std::string stringFromLayoutType(MVFlowItemLayoutType type);
    // What a layout pass does to each index when the range shown moves from `from` to `to`, in
    // the order it does it.
    struct ItemStep {
        unsigned index;
        MVFlowItemLayoutType type;
        bool operator==(const ItemStep&) const = default;
    };
    static std::vector<ItemStep> itemStepsForRanges(NSRange from, NSRange to);

    const std::shared_ptr<MVFlowScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<MVFlowViewIndexView>& indexView() const { return indexView_; }
    const std::shared_ptr<UIImageView>& indexTopView() const { return indexTopView_; }
    const std::shared_ptr<UILabel>& label() const { return label_; }
    const std::shared_ptr<UILabel>& detailLabel() const { return detailLabel_; }

    std::shared_ptr<MVFlowViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<MVFlowViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }

    void reloadData() { reloadDataAnimated(false); }
    void reloadDataAnimated(bool animated);
    // Keeps the items; re-frames them all in the next pass.
    void reloadDataFromCurrent();
    // Does nothing: an item redraws itself when its content changes.
    void reloadItemAtIndex(unsigned) {}

    int layoutType() const { return layoutType_; }
    void setLayoutType(int type);
    unsigned numberOfItems() const { return numberOfItems_; }
    unsigned selectedItemIndex() const { return selectedItemIndex_; }
    void setSelectedItemIndex(unsigned index);
    // Scrolls to the item; the selection follows from the scroll.
    void setSelectedItemIndex(unsigned index, bool animated);
    CGSize layerInset() const { return layerInset_; }
    void setLayerInset(CGSize inset) { layerInset_ = inset; }
    bool isScrolling() const { return isScrolling_; }
    bool needsFullLayout() const { return needsFullLayout_; }
    unsigned indexOfLeftPinnedItem() const { return indexOfLeftPinnedItem_; }
    // The range laid out by the last layout pass.
    NSRange laidOutItemRange() const { return laidOutRange_; }

    std::shared_ptr<MVFlowItem> dequeueReusableItem();
    size_t queuedItemCount() const { return queuedItems_.size(); }
    std::shared_ptr<MVFlowItem> itemAtIndex(unsigned index) const;
    void setItem(const std::shared_ptr<MVFlowItem>& item, unsigned index);
    unsigned indexForItem(const MVFlowItem& item) const;
    const std::map<unsigned, std::shared_ptr<MVFlowItem>>& visibleItems() const { return visibleItems_; }

    bool flowVisible() const { return flowVisible_; }
    void setFlowVisible(bool visible) { setFlowVisible(visible, false); }
    void setFlowVisible(bool visible, bool animated);
    bool indexesVisible() const { return indexesVisible_; }
    void setIndexesVisible(bool visible) { setIndexesVisible(visible, false); }
    void setIndexesVisible(bool visible, bool animated);
    void setAnimationsDisabledForNextLayout() { ++disallowAnimationsCount_; }
    // The sound of a turning page.
    SystemSoundID pageFlipSound() const { return pageFlipSound_; }
    void playPageFlipSound() { AudioServicesPlaySystemSound(pageFlipSound_); }

    // Geometry of the layouts.
    CGSize defaultItemSize() const;
    float itemPitch() const { return defaultItemSize().width + 10; }
    float widthOfContent() const;
    unsigned possibleScreenItemCount() const;
    // The range for the present scroll position.
    NSRange visibleItemRange() const;
    CGPoint positionForItemAtIndex(unsigned index) const;
    CGPoint carouselPositionForItemAtIndex(unsigned index) const;
    float zOrderForItemAtIndex(unsigned index) const;
    CATransform3D transformForItemAtIndex(unsigned index) const;
    float alphaForItemAtIndex(unsigned index) const;

    virtual void tapRecognizedForItem(MVFlowItem& item, const UITouch& touch, UIEvent* event);
    UIView* hitTest(CGPoint point, UIEvent* event) override;
    void layoutSubviews() override;
    void setFrame(CGRect frame) override;

    // The row's scroll view.
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(UIScrollView& scrollView) override;

private:
    void beginScroll();
    void endScroll();
    void applyContentSize();
    void applyIndexImages();
    // Layout pass steps.
    void layoutItemViews();
    void orderItems();
    std::shared_ptr<MVFlowItem> dataSourceQueryFlowItemAtIndex(unsigned index);
    void layoutItem(const std::shared_ptr<MVFlowItem>& item, unsigned index, MVFlowItemLayoutType type);
    void showItem(const std::shared_ptr<MVFlowItem>& item, unsigned index);
    void frameItem(MVFlowItem& item) const;
    CGPoint itemAnchorPoint() const;
    // The scroll position used by depth, transform and alpha: half of any overscroll.
    float effectiveOffset() const;
    // Distance of an item's x from the centre, in half view widths.
    float distanceFromCentre(float x) const;
    float viewWidth() const { return bounds().size.width; }
    bool isFan() const { return layoutType_ == MVFlowViewLayoutTypeFan; }

    std::shared_ptr<MVFlowScrollView> scrollView_;
    std::shared_ptr<MVFlowViewIndexView> indexView_;
    std::shared_ptr<UIImageView> indexTopView_;
    std::shared_ptr<UIImageView> botShadowView_;
    std::shared_ptr<UIImageView> topShadowView_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UILabel> detailLabel_;
    std::weak_ptr<MVFlowViewDataSource> dataSource_;

    std::vector<std::shared_ptr<MVFlowItem>> queuedItems_;
    std::map<unsigned, std::shared_ptr<MVFlowItem>> visibleItems_;
    NSRange laidOutRange_{MVFlowViewNoIndex, 0};
    unsigned numberOfItems_ = 0;
    unsigned selectedItemIndex_ = MVFlowViewNoIndex;
    unsigned indexOfLeftPinnedItem_ = MVFlowViewNoIndex;
    CGSize layerInset_{-5, -5};
    int layoutType_ = MVFlowViewLayoutTypeCarousel;
    SystemSoundID pageFlipSound_ = kSystemSoundPageFlip;
    int disallowAnimationsCount_ = 0;
    bool needsFullLayout_ = false;
    bool isScrolling_ = false;
    bool flowVisible_ = true;
    bool indexesVisible_ = true;
};

}  // namespace mv

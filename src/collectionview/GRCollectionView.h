#pragma once
// The scrolling grid of the collection-view library: it asks its data source for sections, items
// and cells, asks its layout where every element goes, keeps views only for the elements in its
// bounds and recycles the others through per-identifier reuse queues (last in, first out). It
// follows touches into highlight and selection, animates batch updates after checking them
// against the data source's counts, and moves its elements between layouts.
#include "collectionview/GRCollectionViewDelegate.h"
#include "collectionview/GRCollectionViewLayoutAttributes.h"
#include "collectionview/GRCollectionViewUpdateItem.h"
#include "collectionview/GRNib.h"
#include "platform/ui/scroll/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace mv {

class GRCollectionViewData;
class GRCollectionViewLayout;

// The running batch update: the data before and after it and the flat-index maps between them
// (NSNotFound where an item has no counterpart).
struct GRCollectionViewUpdate {
    std::shared_ptr<GRCollectionViewData> oldModel;
    std::shared_ptr<GRCollectionViewData> newModel;
    std::vector<int64_t> oldToNewIndexMap;
    std::vector<int64_t> newToOldIndexMap;
};

enum class GRCollectionViewScrollPosition : uint32_t {
    None = 0, Top = 1 << 0, CenteredVertically = 1 << 1, Bottom = 1 << 2,
    Left = 1 << 3, CenteredHorizontally = 1 << 4, Right = 1 << 5
};

// Bits of the flags word.
enum GRCollectionViewFlag : uint32_t {
    GRFlagDelegateShouldHighlight = 1u << 0,
    GRFlagDelegateDidHighlight = 1u << 1,
    GRFlagDelegateDidUnhighlight = 1u << 2,
    GRFlagDelegateShouldSelect = 1u << 3,
    GRFlagDelegateShouldDeselect = 1u << 4,
    GRFlagDelegateDidSelect = 1u << 5,
    GRFlagDelegateDidDeselect = 1u << 6,
    GRFlagDelegateSupportsMenus = 1u << 7,
    GRFlagDelegateDidEndDisplayingCell = 1u << 8,
    GRFlagDelegateDidEndDisplayingSupplementaryView = 1u << 9,
    GRFlagDataSourceNumberOfSections = 1u << 10,
    GRFlagDataSourceViewForSupplementaryElement = 1u << 11,
    GRFlagReloadSkippedDuringSuspension = 1u << 12,
    GRFlagScheduledUpdateVisibleCells = 1u << 13,
    GRFlagScheduledUpdateVisibleCellLayoutAttributes = 1u << 14,
    GRFlagAllowsSelection = 1u << 15,
    GRFlagAllowsMultipleSelection = 1u << 16,
    GRFlagUpdating = 1u << 17,
    GRFlagFadeCellsForBoundsChange = 1u << 18,
    GRFlagUpdatingLayout = 1u << 19,
    GRFlagDoneFirstLayout = 1u << 24,
};

class GRCollectionView : public UIScrollView {
public:
    using VisibleViews = std::unordered_map<GRCollectionViewItemKey, std::shared_ptr<GRCollectionReusableView>>;
    using Completion = std::function<void(bool finished)>;

    // The layout is installed plainly; a fresh data object for it becomes current.
    GRCollectionView(CGRect frame, std::shared_ptr<GRCollectionViewLayout> layout);
    ~GRCollectionView() override;
    std::string description() const;

    // Links. The data source is not retained; the delegate is the scroll view's.
    std::shared_ptr<GRCollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<GRCollectionViewDataSource> source);
    std::shared_ptr<GRCollectionViewDelegate> collectionDelegate() const;
    // Records which delegate calls are answered.
    void setDelegate(std::weak_ptr<GRCollectionViewDelegate> delegate);
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    uint32_t flags() const { return flags_; }

    // Registration. A class is a maker of views; a nib a builder of top-level objects. Missing
    // arguments and nibs without exactly one suitable object fail assertions.
    void registerClassForCellWithReuseIdentifier(const std::optional<GRViewClass>& cellClass,
                                                 const std::optional<std::string>& identifier);
    void registerClassForSupplementaryViewOfKind(const std::optional<GRViewClass>& viewClass,
                                                 const std::optional<std::string>& elementKind,
                                                 const std::optional<std::string>& identifier);
    void registerNibForCellWithReuseIdentifier(const GRNib& nib, const std::string& identifier);
    void registerNibForSupplementaryViewOfKind(const GRNib& nib, const std::string& kind, const std::string& identifier);

    // Dequeuing and reuse. An unregistered identifier raises NSInvalidArgumentException.
    std::shared_ptr<GRCollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                 IndexPath path);
    std::shared_ptr<GRCollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                     const std::string& identifier,
                                                                                     IndexPath path);
    void reuseCell(const std::shared_ptr<GRCollectionReusableView>& cell);
    void reuseSupplementaryView(const std::shared_ptr<GRCollectionReusableView>& view);
    // The views waiting under a reuse key, the next one to be dequeued last.
    std::vector<std::shared_ptr<GRCollectionReusableView>> queuedCells(const std::string& identifier) const;

    // Visible views and queries.
    const VisibleViews& visibleViewsDict() const { return visibleViews_; }
    std::vector<std::shared_ptr<GRCollectionViewCell>> allCells() const;
    std::vector<std::shared_ptr<GRCollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForItemAtPoint(CGPoint point) const;
    std::optional<IndexPath> indexPathForCell(const GRCollectionViewCell* cell) const;
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(IndexPath path) const;
    int64_t numberOfSections();
    int64_t numberOfItemsInSection(int64_t section);
    std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath path);
    std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                                                   IndexPath path);
    // The position is not used: the item's rectangle (grown by the flow layout's spacing) is
    // scrolled into view.
    void scrollToItemAtIndexPath(IndexPath path, GRCollectionViewScrollPosition position, bool animated);

    // Loading and the layout pass.
    void reloadData();
    void invalidateLayout();
    void layoutSubviews() override;
    void setFrame(CGRect frame) override;
    // Scrolling moves the bounds: the next layout pass shows what came into them.
    void setBounds(CGRect bounds) override;
    void updateVisibleCellsNow(bool now = true);

    // Layouts.
    const std::shared_ptr<GRCollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<GRCollectionViewLayout> layout, bool animated = false);
    const std::shared_ptr<GRCollectionViewData>& collectionViewData() const { return data_; }
    void setCollectionViewData(std::shared_ptr<GRCollectionViewData> data) { data_ = std::move(data); }
    // Where batch updates look for elements to animate: the bounds unless a client set another.
    CGRect visibleBoundRects() const { return visibleBoundRects_.value_or(bounds()); }
    void setVisibleBoundRects(CGRect rect) { visibleBoundRects_ = rect; }

    // Selection and highlight.
    bool allowsSelection() const { return flags_ & GRFlagAllowsSelection; }
    void setAllowsSelection(bool on);
    bool allowsMultipleSelection() const { return flags_ & GRFlagAllowsMultipleSelection; }
    void setAllowsMultipleSelection(bool on);
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    std::vector<IndexPath> indexPathsForHighlightedItems() const;
    void selectItemAtIndexPath(IndexPath path, bool animated, GRCollectionViewScrollPosition position,
                               bool notifyDelegate = false);
    void deselectItemAtIndexPath(IndexPath path, bool animated, bool notifyDelegate = false);
    bool highlightItemAtIndexPath(IndexPath path, bool animated, GRCollectionViewScrollPosition position,
                                  bool notifyDelegate);
    void unhighlightItemAtIndexPath(IndexPath path, bool animated, bool notifyDelegate);
    void unhighlightAllItems();
    void userSelectedItemAtIndexPath(IndexPath path);
    void cellTouchCancelled();
    const std::optional<IndexPath>& touchingIndexPath() const { return touchingIndexPath_; }
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

    // Batch updates. Outside performBatchUpdates each call is a batch of its own; an
    // inconsistent batch raises NSInternalInconsistencyException and leaves the view as it was.
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void moveItemAtIndexPath(IndexPath from, IndexPath to);
    void insertSections(const IndexSet& sections);
    void deleteSections(const IndexSet& sections);
    void reloadSections(const IndexSet& sections);
    void moveSection(int64_t section, int64_t newSection);
    // Nothing at all without an updates block.
    void performBatchUpdates(const std::function<void()>& updates, Completion completion);
    void suspendReloads() { ++reloadSuspensions_; }
    void resumeReloads() { --reloadSuspensions_; }
    int32_t reloadSuspensionCount() const { return reloadSuspensions_; }
    // Read by the layout's update hooks.
    const std::optional<GRCollectionViewUpdate>& currentUpdate() const { return currentUpdate_; }
    void setCurrentUpdate(std::optional<GRCollectionViewUpdate> update) { currentUpdate_ = std::move(update); }

    // Preparing views for elements.
    std::shared_ptr<GRCollectionViewCell> createPreparedCellForItemAtIndexPath(
        IndexPath path, const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes);
    std::shared_ptr<GRCollectionReusableView> createPreparedSupplementaryViewForElementOfKind(
        const std::string& kind, IndexPath path, const std::shared_ptr<GRCollectionViewLayoutAttributes>& attributes);
    void addControlledSubview(const std::shared_ptr<UIView>& view);

private:
    using Queues = std::map<std::string, std::vector<std::shared_ptr<GRCollectionReusableView>>>;
    using UpdateList = std::vector<std::shared_ptr<GRCollectionViewUpdateItem>>;

    void setFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    void installLayout(std::shared_ptr<GRCollectionViewLayout> layout);
    void transitionToLayout(std::shared_ptr<GRCollectionViewLayout> layout, bool animated);
    // The last view queued under the key, else a new one from the nib or class registered for it
    // (`made` says which); raises NSInvalidArgumentException `notRegistered` + key without either.
    std::shared_ptr<GRCollectionReusableView> dequeueOrMake(
        Queues& queues, const std::map<std::string, GRNib>& nibs, const std::map<std::string, GRViewClass>& classes,
        const std::string& key, const std::string& notRegistered,
        const std::function<std::shared_ptr<GRCollectionViewLayoutAttributes>()>& firstAttributes, bool& made);
    // Queued by its kind, or only removed when it has no reuse identifier to be queued under.
    void retireView(const std::shared_ptr<GRCollectionReusableView>& view, GRCollectionViewItemType type);
    void queueReusableView(const std::shared_ptr<GRCollectionReusableView>& view, Queues& queue, const std::string& key);
    std::shared_ptr<GRCollectionReusableView> prepareViewForKey(const GRCollectionViewItemKey& key,
                                                                const std::shared_ptr<GRCollectionViewLayoutAttributes>& a);
    std::optional<IndexPath> itemAtTouches(const TouchSet& touches) const;
    void setCellSelected(IndexPath path, bool selected);
    void setCellHighlighted(IndexPath path, bool highlighted);

    // Batch updates.
    UpdateList& arrayForUpdateAction(GRCollectionUpdateAction action);
    void updateRowsAtIndexPaths(const std::vector<IndexPath>& paths, GRCollectionUpdateAction action);
    void updateSections(const IndexSet& sections, GRCollectionUpdateAction action);
    void setupCellAnimations();
    void endItemAnimations();
    void prepareLayoutForUpdates();
    void updateWithItems(const UpdateList& items);
    void forgetUpdateLists();

    std::shared_ptr<GRCollectionViewLayout> layout_;
    std::shared_ptr<GRCollectionViewData> data_;
    std::weak_ptr<GRCollectionViewDataSource> dataSource_;
    std::shared_ptr<UIView> backgroundView_;
    std::set<IndexPath> selected_;
    std::set<IndexPath> highlighted_;
    Queues cellQueues_;
    Queues supplementaryQueues_;
    VisibleViews visibleViews_;
    std::map<std::string, GRViewClass> cellClasses_;
    std::map<std::string, GRNib> cellNibs_;
    std::map<std::string, GRViewClass> supplementaryClasses_;
    std::map<std::string, GRNib> supplementaryNibs_;
    std::optional<CGRect> visibleBoundRects_;
    int32_t reloadSuspensions_ = 0;
    int32_t updateDepth_ = 0;
    uint32_t flags_ = GRFlagAllowsSelection;
    std::optional<IndexPath> touchingIndexPath_;

    std::optional<GRCollectionViewUpdate> currentUpdate_;
    UpdateList inserts_, deletes_, reloads_, moves_;
    UpdateList savedInserts_, savedDeletes_;
    Completion updateCompletion_;
};

}  // namespace mv

#pragma once
// The grid view of the collection-view library, as far as its layouts and its data object see
// it: the data source and the flow-layout delegate, the current data object, the visible views
// by item key and the state of a running batch update.
#include "collectionview/GRCollectionViewLayoutAttributes.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mv {

class GRCollectionView;
class GRCollectionViewData;
class GRCollectionViewLayout;
class GRCollectionReusableView;

class GRCollectionViewDataSource {
public:
    virtual ~GRCollectionViewDataSource() = default;
    virtual int64_t numberOfItemsInSection(GRCollectionView&, int64_t section) = 0;
    // Nothing when the data source does not say (one section then).
    virtual std::optional<int64_t> numberOfSectionsInCollectionView(GRCollectionView&) { return std::nullopt; }
};

// The flow layout's optional questions; nothing means the delegate does not answer it.
class GRCollectionViewDelegateFlowLayout {
public:
    virtual ~GRCollectionViewDelegateFlowLayout() = default;
    virtual bool answersSizeForItem() const { return false; }
    virtual CGSize sizeForItemAtIndexPath(GRCollectionView&, GRCollectionViewLayout&, IndexPath) { return CGSizeZero; }
    virtual std::optional<UIEdgeInsets> insetForSectionAtIndex(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<float> minimumLineSpacingForSectionAtIndex(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<float> minimumInteritemSpacingForSectionAtIndex(GRCollectionView&, GRCollectionViewLayout&,
                                                                          int64_t) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> referenceSizeForHeaderInSection(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> referenceSizeForFooterInSection(GRCollectionView&, GRCollectionViewLayout&, int64_t) {
        return std::nullopt;
    }
};

// The running batch update: the data before and after it and the flat-index maps between them
// (NSNotFound where an item has no counterpart).
struct GRCollectionViewUpdate {
    std::shared_ptr<GRCollectionViewData> oldModel;
    std::shared_ptr<GRCollectionViewData> newModel;
    std::vector<int64_t> oldToNewIndexMap;
    std::vector<int64_t> newToOldIndexMap;
};

class GRCollectionView : public UIView {
public:
    GRCollectionView(CGRect frame, std::shared_ptr<GRCollectionViewLayout> layout);
    ~GRCollectionView() override;

    std::weak_ptr<GRCollectionViewDataSource> dataSource;
    std::weak_ptr<GRCollectionViewDelegateFlowLayout> delegate;

    const std::shared_ptr<GRCollectionViewLayout>& collectionViewLayout() const { return layout_; }
    const std::shared_ptr<GRCollectionViewData>& collectionViewData() const { return data_; }
    void setCollectionViewData(std::shared_ptr<GRCollectionViewData> data) { data_ = std::move(data); }
    int64_t numberOfSections();
    int64_t numberOfItemsInSection(int64_t section);

    // Read by the layout's update hooks.
    const std::optional<GRCollectionViewUpdate>& currentUpdate() const { return currentUpdate_; }
    void setCurrentUpdate(std::optional<GRCollectionViewUpdate> update) { currentUpdate_ = std::move(update); }
    std::unordered_map<GRCollectionViewItemKey, std::shared_ptr<GRCollectionReusableView>> visibleViewsDict;
    CGRect visibleBoundRects() const { return visibleBoundRects_; }
    void setVisibleBoundRects(CGRect rect) { visibleBoundRects_ = rect; }

private:
    std::shared_ptr<GRCollectionViewLayout> layout_;
    std::shared_ptr<GRCollectionViewData> data_;
    std::optional<GRCollectionViewUpdate> currentUpdate_;
    CGRect visibleBoundRects_{};
};

}  // namespace mv

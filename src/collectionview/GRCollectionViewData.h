#pragma once
// One state of a collection view's content: section and item counts from the data source, every
// item's flat (section-major) index, the layout's content size and the attributes of the last
// rectangle asked for. Counts, layout preparation and rectangles are each computed once until
// `invalidate`.
#include "collectionview/GRCollectionViewLayoutAttributes.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class GRCollectionView;
class GRCollectionViewLayout;

class GRCollectionViewData {
public:
    // Neither link is retained: the view owns the data object and the layout.
    GRCollectionViewData(GRCollectionView* collectionView, GRCollectionViewLayout* layout)
        : collectionView_(collectionView), layout_(layout) {}

    void invalidate();
    int64_t numberOfSections();
    // Raises NSInvalidArgumentException "Section %d out of range: 0...%d" for a section outside.
    int64_t numberOfItemsInSection(int64_t section);
    int64_t numberOfItems();
    // Raises NSRangeException outside the flat list.
    IndexPath indexPathForItemAtGlobalIndex(int64_t index);
    // NSNotFound when absent.
    int64_t globalIndexForItemAtIndexPath(IndexPath path) const;
    CGRect collectionViewContentRect() const { return CGRectMake(0, 0, contentSize_.width, contentSize_.height); }
    void validateLayoutInRect(CGRect rect);
    std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(CGRect rect);
    void validateItemCounts();
    void updateItemCounts();
    void prepareToLoadData();
    bool layoutIsPrepared() const { return layoutPrepared_; }
    void setLayoutIsPrepared(bool prepared) { layoutPrepared_ = prepared; }
    GRCollectionViewLayout* layout() const { return layout_; }
    void setLayout(GRCollectionViewLayout* layout) { layout_ = layout; }
    GRCollectionView* collectionView() const { return collectionView_; }
    void setCollectionView(GRCollectionView* view) { collectionView_ = view; }
    // The valid layout rectangle (null after invalidate).
    std::optional<CGRect> validLayoutRect() const { return validLayoutRect_; }
    std::string description();

private:
    GRCollectionView* collectionView_;
    GRCollectionViewLayout* layout_;
    std::optional<CGRect> validLayoutRect_ = CGRectZero;
    int64_t numItems_ = 0;
    int64_t numSections_ = 0;
    std::vector<int64_t> sectionItemCounts_;
    std::vector<IndexPath> globalItems_;
    std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> cachedAttributes_;
    CGSize contentSize_{};
    bool itemCountsValid_ = false;
    bool layoutPrepared_ = false;
};

}  // namespace mv

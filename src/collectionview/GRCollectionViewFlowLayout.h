#pragma once
// The concrete layout: the items of each section in rows that fill the view's extent across the
// scrolling direction, rows and sections stacked along it.
#include "collectionview/GRCollectionViewLayout.h"
#include "collectionview/GRGridLayout.h"

#include <map>
#include <memory>
#include <optional>

namespace mv {


enum class GRCollectionViewScrollDirection : int64_t { Vertical = 0, Horizontal = 1 };

class GRCollectionViewFlowLayout : public GRCollectionViewLayout {
public:
    // The defaults, the row alignment options (3, 3, 1) and an empty rectangle cache.
    GRCollectionViewFlowLayout();

    std::string classNameForArchiver() const override { return "GRCollectionViewFlowLayout"; }
    // The defaults, then the sizes, spacings, insets and direction the archive holds; a decoded
    // layout has no row alignment options.
    void initWithCoder(KeyedUnarchiver& coder) override;

    CGSize itemSize{50, 50};
    float minimumLineSpacing = 10;
    float minimumInteritemSpacing = 10;
    UIEdgeInsets sectionInset{};
    GRCollectionViewScrollDirection scrollDirection = GRCollectionViewScrollDirection::Vertical;
    CGSize headerReferenceSize{};
    CGSize footerReferenceSize{};
    // Without options (a decoded layout) every row aligns at its start.
    std::optional<GRRowAlignmentOptions> rowAlignmentOptions;

    void prepareLayout() override;
    CGSize collectionViewContentSize() override;
    std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(CGRect rect) override;
    std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath path) override;
    std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                                 IndexPath path) override;
    // Empties the rectangle cache.
    void invalidateLayout() override;
    bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds) override;
    const GRGridLayoutInfo* layoutInfo() const { return info_.get(); }

private:
    void getSizingInfos();
    void updateItemsLayout();
    const std::vector<CGRect>& firstRowRects(int64_t section);

    std::unique_ptr<GRGridLayoutInfo> info_;
    std::map<int64_t, std::vector<CGRect>> rectCache_;
};

}  // namespace mv

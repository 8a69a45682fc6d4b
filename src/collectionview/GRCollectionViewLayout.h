#pragma once
// The abstract layout: nil or zero answers to every geometric question (the flow layout answers
// them), and the library's default behaviour for animated updates: where visible elements were
// before an update and where they go, and the attributes of appearing and disappearing items.
#include "collectionview/GRCollectionViewLayoutAttributes.h"
#include "collectionview/GRCollectionViewUpdateItem.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/IndexSet.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace mv {

class GRCollectionView;

// Posted by every layout as it is made, with the layout as object (not owned by the
// notification: it is only valid during delivery), so that a collection view being decoded can
// adopt the layout decoded with it.
inline constexpr const char* GRCollectionViewLayoutAwokeFromNibNotification = "GRCollectionViewLayoutAwokeFromNib";

class GRCollectionViewLayout : public Coding {
public:
    GRCollectionViewLayout();
    ~GRCollectionViewLayout() override = default;

    // Decodable under "GRCollectionViewLayout" and "GRCollectionViewFlowLayout".
    static void registerForArchiving();
    std::string classNameForArchiver() const override { return "GRCollectionViewLayout"; }
    // A layout keeps nothing in archives: decoding is the plain initialisation.
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}

    // Not retained: the view owns the layout.
    GRCollectionView* collectionView() const { return collectionView_; }
    void setCollectionView(GRCollectionView* view) { collectionView_ = view; }

    virtual void invalidateLayout() {}
    virtual bool shouldInvalidateLayoutForBoundsChange(CGRect) { return false; }
    virtual void prepareLayout() {}
    virtual std::vector<std::shared_ptr<GRCollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(CGRect) {
        return {};
    }
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath) { return nullptr; }
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(const std::string&,
                                                                                                         IndexPath) {
        return nullptr;
    }
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForDecorationViewWithReuseIdentifier(
        const std::string&, IndexPath) {
        return nullptr;
    }
    virtual CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposed, CGPoint /*velocity*/) { return proposed; }
    virtual CGSize collectionViewContentSize() { return CGSizeZero; }

    // Update hooks, from the collection view's running update (currentUpdate).
    virtual void prepareForCollectionViewUpdates(const std::vector<std::shared_ptr<GRCollectionViewUpdateItem>>& items);
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> initialLayoutAttributesForAppearingItemAtIndexPath(IndexPath path);
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> finalLayoutAttributesForDisappearingItemAtIndexPath(IndexPath path);
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> initialLayoutAttributesForInsertedSupplementaryElementOfKind(
        const std::string&, IndexPath) {
        return nullptr;
    }
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> finalLayoutAttributesForDeletedSupplementaryElementOfKind(
        const std::string&, IndexPath) {
        return nullptr;
    }
    virtual void finalizeCollectionViewUpdates();

    void setCollectionViewBoundsSize(CGSize size) { boundsSize_ = size; }

private:
    using AttributesByKey = std::unordered_map<GRCollectionViewItemKey, std::shared_ptr<GRCollectionViewLayoutAttributes>>;

    GRCollectionView* collectionView_ = nullptr;
    CGSize boundsSize_{};
    AttributesByKey initial_;
    AttributesByKey final_;
    IndexSet deletedSections_;
    IndexSet insertedSections_;
};

}  // namespace mv

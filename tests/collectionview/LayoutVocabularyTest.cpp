/*
 * Checks the small types that a collection view layout works with: index paths, layout attributes,
 * item keys and update items, and then what the base layout answers on its own. Each test builds
 * its own objects and needs no grid, window or data source. Update items are made from action
 * numbers, where 0 inserts, 1 deletes and 2 reloads, while a move has its own factory because it
 * takes two paths. An item of NSNotFound makes the path stand for a whole section.
 */
#include "collectionview/GRCollectionViewLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv {
namespace {

using Attributes = GRCollectionViewLayoutAttributes;
using Update = GRCollectionViewUpdateItem;

TEST(LayoutVocabulary, IndexPathsAreSectionAndItem) {
    IndexPath p = IndexPath::indexPathForItem(3, 1);
    // The factory takes the item first, whereas a braced IndexPath takes the section first.
    EXPECT_EQ(p.item, 3);
    EXPECT_EQ(p.row(), 3);
    EXPECT_EQ(p.section, 1);
    // The section decides before the item, so item 9 of section 0 comes before item 0 of section
    // 1.
    EXPECT_LT(IndexPath::indexPathForItem(9, 0), IndexPath::indexPathForItem(0, 1));
}

TEST(LayoutVocabulary, AttributesKeepFrameCenterAndSizeInStep) {
    auto a = Attributes::layoutAttributesForCellWithIndexPath({0, 1});
    a->setFrame(CGRectMake(0, 0, 10, 20));
    EXPECT_EQ(a->center(), CGPointMake(5, 10));
    a->setCenter({50, 50});
    // setCenter has put the 10 x 20 frame at 50 - 5 = 45 and 50 - 10 = 40. setSize keeps both that
    // origin and the center, so the frame is no longer centred on (50, 50); that would need an
    // origin of (48, 47).
    a->setSize({4, 6});
    EXPECT_EQ(a->frame(), CGRectMake(45, 40, 4, 6));  // origin from the center, then the new size
    EXPECT_EQ(a->center(), CGPointMake(50, 50));
    auto c = a->copy();
    EXPECT_EQ(c->frame(), a->frame());
    EXPECT_EQ(c->center(), a->center());
    EXPECT_EQ(c->size(), a->size());
    EXPECT_TRUE(c->isCell());
}

TEST(LayoutVocabulary, AttributesEqualityIgnoresGeometryAndNeedsAKind) {
    auto a = Attributes::layoutAttributesForCellWithIndexPath({1, 2});
    auto b = Attributes::layoutAttributesForCellWithIndexPath({1, 2});
    b->setFrame(CGRectMake(1, 2, 3, 4));
    b->alpha = 0;
    // Same kind and path are enough, though frame and alpha differ. Equal objects must also hash
    // alike to work as keys.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    // Without a kind, attributes are not even equal to themselves.
    auto nameless = Attributes::layoutAttributesForSupplementaryViewOfKind(std::nullopt, {0, 0});
    EXPECT_FALSE(nameless->isEqual(*nameless));
    EXPECT_TRUE(nameless->isSupplementaryView());
    auto decoration = Attributes::layoutAttributesForDecorationViewWithReuseIdentifier("line", {0, 0});
    EXPECT_TRUE(decoration->isDecorationView());
    // The key carries the general decoration kind, not the reuse identifier "line".
    EXPECT_EQ(GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(*decoration).identifier,
              std::optional<std::string>("GRCollectionElementKindDecorationView"));
}

TEST(LayoutVocabulary, ItemKeysCopyEqualAndDescribeInvalidTypes) {
    auto key = GRCollectionViewItemKey::collectionItemKeyForSupplementaryViewOfKind("UICollectionElementKindSectionHeader", {2, 0});
    GRCollectionViewItemKey copy = key;
    EXPECT_EQ(copy, key);
    EXPECT_EQ(copy.hash(), key.hash());
    // The path is the same, so it is the type of view that keeps these keys apart.
    EXPECT_NE(key, GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath({2, 0}));
    key.type = 7;
    EXPECT_NE(key.description().find("Type = <INVALID>"), std::string::npos);
}

TEST(LayoutVocabulary, UpdateItemsAndTheirOrder) {
    EXPECT_EQ(Update::itemWithAction(3, {0, 0}), nullptr);
    EXPECT_EQ(Update::itemWithAction(9, {0, 0}), nullptr);
    auto reloadA = Update::itemWithAction(2, {0, 1}), reloadB = Update::itemWithAction(2, {0, 5});
    // Reloads compare as equal whatever their paths, and so do the moves below.
    EXPECT_EQ(reloadA->compareIndexPaths(*reloadB), 0);
    EXPECT_EQ(Update::moveFrom({0, 1}, {0, 2})->compareIndexPaths(*Update::moveFrom({0, 3}, {0, 0})), 0);
    EXPECT_FALSE(Update::itemWithAction(1, {0, 4})->isSectionOperation());
    EXPECT_TRUE(Update::itemWithAction(1, {3, NSNotFound})->isSectionOperation());

    std::vector<std::shared_ptr<Update>> deletes{Update::itemWithAction(1, {0, 1}), Update::itemWithAction(1, {1, 0}),
                                                 Update::itemWithAction(1, {0, 4})};
    // The inverse comparison sorts from the back: (1, 0), (0, 4), (0, 1).
    std::sort(deletes.begin(), deletes.end(), [](auto& a, auto& b) { return a->inverseCompareIndexPaths(*b) < 0; });
    EXPECT_EQ(deletes[0]->indexPathBeforeUpdate(), (IndexPath{1, 0}));
    EXPECT_EQ(deletes[2]->indexPathBeforeUpdate(), (IndexPath{0, 1}));
    // Section deletes compare by section alone.
    auto s2 = Update::itemWithAction(1, {2, NSNotFound});
    EXPECT_EQ(s2->compareIndexPaths(*Update::itemWithAction(1, {2, 0})), 0);
    // An insert has no place before the update, hence the (null).
    EXPECT_EQ(Update::itemWithAction(0, {0, 2})->description(),
              "Index path before update ((null)) index path after update ({length = 2, path = 0 - 2}) action (insert).");
}

TEST(LayoutVocabulary, BaseLayoutAnswersNothingWithoutAnUpdate) {
    GRCollectionViewLayout layout;
    EXPECT_EQ(layout.initialLayoutAttributesForAppearingItemAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(layout.finalLayoutAttributesForDisappearingItemAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(layout.collectionViewContentSize(), CGSizeZero);
    // The proposed offset comes back unchanged, whatever the second point says.
    EXPECT_EQ(layout.targetContentOffsetForProposedContentOffset({3, 4}, {1, 1}), CGPointMake(3, 4));
}

}  // namespace
}  // namespace mv

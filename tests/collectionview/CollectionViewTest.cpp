/*
 * Runs a whole GRCollectionView over a model of numbered sections and checks the life of its
 * views: made or taken from a queue, placed by a layout pass, queued when scrolled off, dropped on
 * reload. Most tests call makeGrid first, change the offset, frame or model, and then force a
 * layout pass, because visible views are only brought up to date there. The expected numbers come
 * from a grid of 73-point cells, four to a row, with 4 points between them and a margin of 7.
 */
#include "GridModel.h"
#include "collectionview/GRCollectionViewAliases.h"
#include "collectionview/GRCollectionViewData.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace mv {
namespace {

using test::GridTest;
using test::ModelCell;

// The aliases must be the very same types, not subclasses, so code written against either name can
// exchange objects. This is settled when compiling.
static_assert(std::is_same_v<GRUICollectionView, GRCollectionView>);
static_assert(std::is_same_v<GRUICollectionViewCell_, GRCollectionViewCell>);
static_assert(std::is_same_v<GRUICollectionViewController, GRCollectionViewController>);
static_assert(std::is_base_of_v<UIScrollView, GRCollectionView>);

class CollectionView : public GridTest {};

TEST_F(CollectionView, PlatformClassNamesMakeTheLibrarysViews) {
    auto cellClass = GRViewClass::named("UICollectionViewCell");
    ASSERT_TRUE(cellClass);
    auto view = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 460), nullptr);
    view->registerClassForCellWithReuseIdentifier(cellClass, "plain");
    // Without a layout a new cell has no frame.
    auto cell = view->dequeueReusableCellWithReuseIdentifier("plain", {0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame(), CGRectZero);
    EXPECT_EQ(cell->reuseIdentifier(), "plain");
    EXPECT_EQ(cell->collectionView(), view.get());
    EXPECT_TRUE(GRViewClass::named("UICollectionReusableView"));
    EXPECT_FALSE(GRViewClass::named("UITableViewCell"));
}

TEST_F(CollectionView, QueuesAreLastInFirstOutAndANibWinsOverAClass) {
    makeGrid({3});
    auto first = view->dequeueReusableCellWithReuseIdentifier("cell", {0, 0});
    auto second = view->dequeueReusableCellWithReuseIdentifier("cell", {0, 1});
    // The queue works as a stack: second is put in last and so comes out first.
    view->reuseCell(first);
    view->reuseCell(second);
    EXPECT_EQ(view->dequeueReusableCellWithReuseIdentifier("cell", {0, 0}), second);
    EXPECT_EQ(view->dequeueReusableCellWithReuseIdentifier("cell", {0, 0}), first);
    // Both queued cells are out again, so this call has to make a new one.
    auto fresh = view->dequeueReusableCellWithReuseIdentifier("cell", {0, 2});
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, second);
    // A new cell starts at its item's frame.
    EXPECT_EQ(fresh->frame(), layout->layoutAttributesForItemAtIndexPath({0, 2})->frame());

    int built = 0;
    // The identifier "cell" already has a class. Only this factory sets a tag, and 7 only when it
    // is given an owner, so the tag read below shows both that the nib was used and that the view
    // was passed in.
    view->registerNibForCellWithReuseIdentifier(GRNib([&](GRCollectionView* owner) {
        ++built;
        auto cell = std::make_shared<GRCollectionViewCell>();
        cell->setTag(owner ? 7 : 0);
        return std::vector<std::shared_ptr<UIView>>{cell};
    }), "cell");
    EXPECT_EQ(built, 1);  // checked once when registered
    auto fromNib = view->dequeueReusableCellWithReuseIdentifier("cell", {0, 0});
    EXPECT_EQ(fromNib->tag(), 7);  // made with the view as owner
    EXPECT_EQ(fromNib->reuseIdentifier(), "cell");
}

TEST_F(CollectionView, SupplementaryViewsComeBackFromTheirQueue) {
    makeGrid({3});
    view->registerClassForSupplementaryViewOfKind(GRViewClass::of<GRCollectionReusableView>("R"),
                                                  std::string(GRCollectionElementKindSectionHeader), "head");
    auto header = view->dequeueReusableSupplementaryViewOfKind(GRCollectionElementKindSectionHeader, "head", {0, 0});
    EXPECT_EQ(header->reuseIdentifier(), "head");
    // reuseSupplementaryView takes no kind, so the header has to carry it. Applying attributes of
    // that kind first lets it return to the queue from which the next call takes it.
    header->applyLayoutAttributes(
        GRCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(GRCollectionElementKindSectionHeader, {0, 0}));
    view->reuseSupplementaryView(header);
    EXPECT_EQ(view->dequeueReusableSupplementaryViewOfKind(GRCollectionElementKindSectionHeader, "head", {0, 0}), header);
}

TEST_F(CollectionView, LayoutPassShowsOnlyWhatIsInTheBoundsAndQueuesTheRest) {
    makeGrid({100});
    // 460 points show six rows of four (the sixth in part).
    EXPECT_EQ(view->visibleViewsDict().size(), 24u);
    // 100 items make 25 rows, each 73 points plus 4 of spacing. The last row has no spacing below
    // it, and the margin of 7 counts at both ends: 1935 in all.
    EXPECT_EQ(view->contentSize().height, 7 + 25 * 77 - 4 + 7);
    auto top = cellAt({0, 0});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->item, 0);
    EXPECT_EQ(view->indexPathForItemAtPoint({50, 50}), (IndexPath{0, 0}));
    // This point lies in the margin, where there is no item.
    EXPECT_EQ(view->indexPathForItemAtPoint({3, 3}), std::nullopt);

    // Bounds from 1000 to 1460 meet rows 12 to 18, seven rows or 28 cells. The 24 cells already
    // made are used again and only 4 are new.
    view->setContentOffset({0, 1000});
    view->layoutIfNeeded();
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(ModelCell::made, 28);  // the leaving cells came back for the rows coming in
    // A lower view needs fewer rows than the cells made so far, so some must go to the queue.
    view->setFrame(CGRectMake(0, 0, 320, 200));
    view->layoutIfNeeded();
    auto queued = view->queuedCells("cell");
    ASSERT_FALSE(queued.empty());
    auto off = std::static_pointer_cast<GRCollectionViewCell>(queued.front());
    EXPECT_EQ(view->indexPathForCell(off.get()), std::nullopt);  // scrolled off and queued
    EXPECT_EQ(off->superview(), nullptr);
    EXPECT_LE(view->visibleViewsDict().size(), 28u);
    for (auto& cell : view->visibleCells()) EXPECT_TRUE(CGRectIntersectsRect(cell->frame(), view->bounds()));
    EXPECT_EQ(view->visibleCells().size(), view->allCells().size());
    // Each cell ever made is either shown or queued; a difference would mean that one was lost or
    // is held twice.
    EXPECT_EQ(ModelCell::made, int(view->visibleViewsDict().size() + view->queuedCells("cell").size()));
}

TEST_F(CollectionView, ReloadDropsTheViewsAndTheSelection) {
    makeGrid({10});
    view->selectItemAtIndexPath({0, 2}, false, GRCollectionViewScrollPosition::None);
    auto before = cellAt({0, 2});
    EXPECT_TRUE(before->isSelected());
    // The model has to change before reloadData, since the view takes its new counts from the
    // source.
    source->sections = test::numbered({3});
    view->reloadData();
    EXPECT_TRUE(view->visibleViewsDict().empty());
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_TRUE(view->queuedCells("cell").empty());  // dropped, not queued
    // The new cells appear only with the layout pass of the next turn, which is why the view was
    // empty until now.
    turn();
    EXPECT_EQ(view->visibleViewsDict().size(), 3u);
}

TEST_F(CollectionView, FrameChangesFadeOnlyWhenTheLayoutInvalidates) {
    makeGrid({10});
    view->setFrame(view->frame());
    EXPECT_FALSE(view->layer()->animationForKey("rotationAnimation"));
    view->setFrame(CGRectMake(0, 0, 320, 300));  // a vertical layout cares about the height
    view->layoutIfNeeded();
    EXPECT_TRUE(view->layer()->animationForKey("rotationAnimation"));
    // The flag serves one layout pass; left set, it would make the later move fade as well.
    EXPECT_FALSE(view->flags() & GRFlagFadeCellsForBoundsChange);
    // Clears the first fade so that the last check sees only what the next frame change adds.
    view->layer()->removeAllAnimations();
    view->setFrame(CGRectMake(10, 0, 320, 300));  // moved only
    view->layoutIfNeeded();
    EXPECT_FALSE(view->layer()->animationForKey("rotationAnimation"));
}

TEST_F(CollectionView, ScrollsAnItemIntoViewWithTheLineSpacing) {
    makeGrid({100});
    view->scrollToItemAtIndexPath({0, 40}, GRCollectionViewScrollPosition::Top, false);
    CGRect frame = layout->layoutAttributesForItemAtIndexPath({0, 40})->frame();
    // Item 40 is in row 10, at 7 + 10 x 77 = 777. It lies below the bounds, so it is brought in at
    // the lower edge with the line spacing under it: 777 + 73 + 4 - 460 = 394.
    EXPECT_FLOAT_EQ(view->contentOffset().y, frame.origin.y + frame.size.height + 4 - 460);
    view->layoutIfNeeded();
    EXPECT_TRUE(cellAt({0, 40}));
    view->scrollToItemAtIndexPath({0, 0}, GRCollectionViewScrollPosition::Top, true);
    step(0.15);
    EXPECT_GT(view->contentOffset().y, 0);
    step(0.2);
    // Scrolling back up stops at the item's own top edge, 7, without the margin or line spacing.
    EXPECT_EQ(view->contentOffset().y, 7);
}

TEST_F(CollectionView, BackgroundViewStaysBehindAndInPlace) {
    makeGrid({100});
    auto background = std::make_shared<UIView>();
    view->setBackgroundView(background);
    EXPECT_EQ(view->subviews().front(), background);
    view->setContentOffset({0, 300});
    view->layoutIfNeeded();
    // The background follows the bounds, so its origin is the content offset and it seems to stand
    // still while cells scroll over it.
    EXPECT_EQ(background->frame(), CGRectMake(0, 300, 320, 460));
    EXPECT_EQ(view->subviews().front(), background);
}

}  // namespace
}  // namespace mv

// Changing layouts (a one-column list and the four-column grid) and the ready-made controller.
#include "GridModel.h"
#include "collectionview/GRCollectionViewController.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// Swaps a grid's layout before its first layout pass, with animation and without, then checks how
// the controller makes, fills and reloads its grid. The list has one 300-point item to a row, and
// its rows lie 40 + 2 = 42 points apart, which gives the positions expected below. An animated
// change runs over 0.3 seconds of stepped time, and turn lets the pass that follows it drop the
// views no longer needed. The controller tests rely on the grid being made only when the view is
// first needed.
std::shared_ptr<GRCollectionViewFlowLayout> listLayout() {
    auto flow = std::make_shared<GRCollectionViewFlowLayout>();
    flow->itemSize = {300, 40};
    flow->minimumLineSpacing = 2;
    return flow;
}

class Transitions : public test::GridTest {};

TEST_F(Transitions, AViewNotLaidOutTakesTheLayoutAtOnce) {
    auto grid = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 460), gridLayout());
    auto list = listLayout();
    // Animation is asked for, yet with no cells to move the change is finished on return. Only the
    // update of visible cells remains scheduled.
    grid->setCollectionViewLayout(list, true);
    EXPECT_EQ(grid->collectionViewLayout(), list);
    EXPECT_EQ(list->collectionView(), grid.get());
    EXPECT_TRUE(grid->visibleViewsDict().empty());
    EXPECT_FALSE(grid->flags() & GRFlagUpdatingLayout);
    EXPECT_TRUE(grid->flags() & GRFlagScheduledUpdateVisibleCells);
}

TEST_F(Transitions, GridToListAndBackMovesEveryCellAtEveryCheckpoint) {
    makeGrid({30});
    // Scrolled down first, so that the reset of the offset to zero by the layout change can be
    // seen.
    view->setContentOffset({0, 100});
    view->layoutIfNeeded();
    view->selectItemAtIndexPath({0, 9}, false, GRCollectionViewScrollPosition::None);
    auto old = view->collectionViewLayout();
    auto cell = cellAt({0, 9});
    // Taken before the change, because the same cell is given a new centre by the new layout.
    const CGPoint from = cell->center();
    auto list = listLayout();
    view->setCollectionViewLayout(list, true);
    // Item 9 of the list is centred 9 * 42 + 20 = 398 points down.
    const CGPoint to = list->layoutAttributesForItemAtIndexPath({0, 9})->center();
    EXPECT_EQ(view->contentOffset(), CGPointZero);
    EXPECT_EQ(old->collectionView(), nullptr);
    // The selected cell crosses in front of the others.
    EXPECT_EQ(view->subviews().back(), cell);
    EXPECT_NEAR(shownCenter(*cell).y, from.y, 0.01);
    // Half of the 0.3 seconds. The cell should be midway between its two centres, within a point,
    // and the second step of 0.15 brings it to the end.
    step(0.15);
    EXPECT_NEAR(shownCenter(*cell).y, (from.y + to.y) / 2, 1.0);
    EXPECT_NEAR(shownCenter(*cell).x, (from.x + to.x) / 2, 1.0);
    step(0.15);
    EXPECT_NEAR(shownCenter(*cell).y, to.y, 0.01);
    EXPECT_FALSE(view->flags() & GRFlagUpdatingLayout);
    // Every element of the new layout had a view; the next pass keeps only those in the bounds.
    turn();
    // Rows 0 to 10 begin at 0 to 420 points, and row 11 would begin at 462, beyond a height of
    // 460.
    EXPECT_EQ(view->visibleViewsDict().size(), 11u);
    EXPECT_EQ(cellAt({0, 0})->frame(), list->layoutAttributesForItemAtIndexPath({0, 0})->frame());

    // Back, not animated: at once, and bit 19 untouched.
    auto grid = gridLayout();
    view->setCollectionViewLayout(grid, false);
    EXPECT_FALSE(view->flags() & GRFlagUpdatingLayout);
    EXPECT_EQ(cellAt({0, 0})->frame(), grid->layoutAttributesForItemAtIndexPath({0, 0})->frame());
    // A view still listed but taken out of the grid would mean that the change had lost track of
    // it.
    for (auto& [key, shown] : view->visibleViewsDict()) EXPECT_EQ(shown->superview(), view.get());
    // The same layout again changes nothing.
    view->setCollectionViewLayout(grid, true);
    EXPECT_FALSE(view->flags() & GRFlagUpdatingLayout);
}

// A controller that is its own data source. The cell class is registered in viewDidLoad, where the
// grid already exists, and so before any cell is dequeued.
class Grid : public GRCollectionViewController {
public:
    using GRCollectionViewController::GRCollectionViewController;
    int64_t numberOfItemsInSection(GRCollectionView&, int64_t) override { return items; }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& v, IndexPath p) override {
        return v.dequeueReusableCellWithReuseIdentifier("cell", p);
    }
    void viewDidLoad() override {
        collectionView()->registerClassForCellWithReuseIdentifier(GRViewClass::of<GRCollectionViewCell>("c"), "cell");
    }
    // Open to the tests, which change it behind the grid's back to find out whether a reload took
    // place.
    int64_t items = 6;
};

TEST_F(Transitions, ControllerMakesItsGridReloadsOnceAndClearsTheSelection) {
    auto controller = std::make_shared<Grid>(gridLayout());
    auto grid = controller->collectionView();
    // Asking for the grid does not load it; asking for the controller's view on the next line
    // does.
    EXPECT_FALSE(grid);
    window->addSubview(controller->view());
    grid = controller->collectionView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->superview(), controller->view().get());
    // The controller has several bases, so the cast picks the one whose address the grid's pointer
    // should hold.
    EXPECT_EQ(grid->dataSource().get(), static_cast<GRCollectionViewDataSource*>(controller.get()));
    EXPECT_EQ(grid->collectionDelegate().get(), static_cast<GRCollectionViewDelegate*>(controller.get()));
    controller->viewWillAppear(false);
    turn();
    EXPECT_EQ(grid->visibleViewsDict().size(), 6u);
    grid->selectItemAtIndexPath({0, 1}, false, GRCollectionViewScrollPosition::None);
    // A second reload would show 2 cells. The 6 still there prove that the new count was never
    // read.
    controller->items = 2;
    controller->viewWillAppear(false);  // no second reload; the selection is cleared
    turn();
    EXPECT_EQ(grid->visibleViewsDict().size(), 6u);
    EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());
    controller->setClearsSelectionOnViewWillAppear(false);
    grid->selectItemAtIndexPath({0, 1}, false, GRCollectionViewScrollPosition::None);
    // With clearing switched off, the same call leaves the selection of item 1 in place.
    controller->viewWillAppear(false);
    EXPECT_EQ(grid->indexPathsForSelectedItems().size(), 1u);
}

TEST_F(Transitions, ControllerKeepsTheGridItsInterfaceMakes) {
    std::shared_ptr<GRCollectionView> made;
    // The function stands in for the interface that supplies the grid. It keeps a reference to
    // what it made, so the test can check that the controller uses that very object and not one of
    // its own.
    auto controller = std::make_shared<GRCollectionViewController>([&] {
        made = std::make_shared<GRCollectionView>(CGRectMake(0, 0, 320, 460), std::make_shared<GRCollectionViewFlowLayout>());
        return made;
    });
    window->addSubview(controller->view());
    EXPECT_EQ(controller->collectionView(), made);
    EXPECT_TRUE(made->subviews().empty());
    // The base controller has no items; a cell asked of it is an error.
    EXPECT_EQ(controller->numberOfItemsInSection(*made, 0), 0);
    EXPECT_THROW(controller->cellForItemAtIndexPath(*made, {0, 0}), Exception);
    // Appearing before anything asked for the view makes the grid first.
    auto early = std::make_shared<Grid>(gridLayout());
    // Nothing has called view() on this controller, so appearing has to load the grid itself
    // before it can reload it.
    early->viewWillAppear(false);
    EXPECT_TRUE(early->collectionView());
}

}  // namespace
}  // namespace mv

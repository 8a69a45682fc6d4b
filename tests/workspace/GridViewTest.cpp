/*
 * Checks the grid that lays out numbered cells: its column arithmetic, the reuse of cells while
 * scrolling, highlighting and selection by touch, the fly-in on an animated reload and the report
 * when scrolling ends. A small data source supplies the cells and writes each request and
 * notification into one list of calls. The tests set up a grid in a window, reload it, then scroll
 * or touch it and compare that list with the expected one. Clearing the list between phases
 * matters, since the reload's own cell requests would otherwise be counted.
 */
#include "UITestSupport.h"
#include "platform/ui/view/Application.h"
#include "workspace/GridView.h"

#include <gtest/gtest.h>

#include <string>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;

// Numbered cells; records what the grid asks and tells.
class Numbers : public GridViewDataSource {
public:
    explicit Numbers(uint32_t count) : count(count) {}
    uint32_t numberOfItemsInGridView(GridView&) override { return count; }
    // Asks the grid for a waiting cell first and makes a new one only when there is none. The
    // request is noted either way, so the calls show which items were asked for and reused shows
    // how many came from the queue.
    GridViewCellRef gridViewCellForItemAtIndex(GridView& grid, uint32_t index) override {
        calls.record("cell " + std::to_string(index));
        GridViewCellRef cell = grid.dequeueReusableCellWithIdentifier("n");
        if (cell) ++reused;
        else cell = std::make_shared<GridViewCell>("n");
        return cell;
    }
    void gridViewWillSelectRowAtIndex(GridView&, uint32_t i) override { calls.record("will select " + std::to_string(i)); }
    void gridViewDidSelectRowAtIndex(GridView&, uint32_t i) override { calls.record("did select " + std::to_string(i)); }
    void gridViewWillDeselectRowAtIndex(GridView&, uint32_t i) override { calls.record("will deselect " + std::to_string(i)); }
    void gridViewDidDeselectRowAtIndex(GridView&, uint32_t i) override { calls.record("did deselect " + std::to_string(i)); }
    void gridViewDidStabilize(GridView&) override { calls.record("stable"); }
    uint32_t count;
    int reused = 0;
    CallRecorder calls;
};

class GridViewTest : public test::UITest {
protected:
    // Each call replaces numbers and window, so after a second call the recorded calls belong to
    // the newest grid. Reload animation is switched off to have cells placed at once.
    std::shared_ptr<GridView> makeGrid(CGRect frame, uint32_t items) {
        numbers = std::make_shared<Numbers>(items);
        auto grid = std::make_shared<GridView>(frame);
        grid->setDataSource(numbers);
        grid->setAnimatesOnReload(false);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        window->addSubview(grid);
        return grid;
    }
    std::shared_ptr<Numbers> numbers;
    std::shared_ptr<UIWindow> window;
};

TEST_F(GridViewTest, ColumnsAndCellSizesFollowTheWidth) {
    auto grid = makeGrid(CGRectMake(0, 0, 320, 480), 9);
    grid->setContentInset({2, 2, 2, 2});
    grid->setNumberOfColumns(4);
    grid->reloadData();
    EXPECT_EQ(grid->cellSize(), CGSizeMake(80, 80));
    EXPECT_EQ(grid->spacerSize(), 0);
    // Nine items in four columns need three rows, and item 8 stands alone in the last at y = 2 *
    // 80.
    EXPECT_EQ(grid->numberOfRows(), 3u);
    ASSERT_EQ(grid->visibleCells().size(), 9u);
    EXPECT_EQ(grid->visibleCells()[8]->frame(), CGRectMake(0, 2 * 80, 80, 80)) << "the last row holds one cell";
    EXPECT_EQ(grid->contentOffset(), CGPointMake(-2, -2)) << "the content rests inside the margins";

    struct Case {
        float width, cell;
        uint32_t max, columns;
        float spacer;
    } cases[] = {
        {316, 100, 0, 3, 8},
        {316, 100, 2, 2, 116},
        {316, 400, 0, 1, 0},   // wider than the grid: still one column
        {150, 100, 0, 1, 0},   // one column: no gap to spread, no division by zero
        {316, 0, 0, 1, 0},
    };
    // 316 points hold three cells of 100, and the 16 left over go into two gaps of 8. A limit of
    // two columns leaves 316 - 200 = 116 for a single gap, and a limit of 0 means no limit. For
    // rows the division rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3.
    for (const auto& c : cases) {
        auto g = makeGrid(CGRectMake(0, 0, c.width, 400), 7);
        g->setMaxNumberOfColumns(c.max);
        g->setCellSize(CGSizeMake(c.cell, 100));
        g->reloadData();
        EXPECT_EQ(g->numberOfColumns(), c.columns) << c.width << " / " << c.cell;
        EXPECT_FLOAT_EQ(g->spacerSize(), c.spacer) << c.width << " / " << c.cell;
        EXPECT_EQ(g->numberOfRows(), (7 + c.columns - 1) / c.columns);
    }
    // Zero columns are raised to one, and the cell then takes the full width of 320 and stays
    // square.
    grid->setNumberOfColumns(0);
    EXPECT_EQ(grid->numberOfColumns(), 1u);
    EXPECT_EQ(grid->cellSize(), CGSizeMake(320, 320));
}

TEST_F(GridViewTest, ScrollingReusesTheCellsOfTheRowsStillShown) {
    auto grid = makeGrid(CGRectMake(0, 0, 320, 400), 40);
    grid->setNumberOfColumns(4);  // rows of 80 points; 400 + 100 points show 7 rows
    grid->reloadData();
    // A range is a start and a length: seven rows from row 0, as 500 / 80 = 6.25 is rounded up.
    // Seven rows of four make 28 cells.
    EXPECT_EQ(grid->visibleRowRange(), (GridRange{0, 7}));
    ASSERT_EQ(grid->visibleCells().size(), 28u);
    auto before = grid->visibleCells();
    numbers->calls.clear();
    // 40 is less than a row's 80 points, so the same rows stay in range and no cell is asked for.
    grid->setContentOffset(CGPointMake(0, 40));
    EXPECT_TRUE(numbers->calls.calls().empty()) << "within the same rows nothing changes";
    EXPECT_EQ(grid->visibleCells(), before);
    // 85 / 80 puts row 1 first. Row 0 leaves and row 7 comes in with items 28 to 31.
    grid->setContentOffset(CGPointMake(0, 85));
    EXPECT_EQ(grid->visibleRowRange(), (GridRange{1, 7}));
    EXPECT_EQ(numbers->calls.calls(), (std::vector<std::string>{"cell 28", "cell 29", "cell 30", "cell 31"}));
    // The 24 cells that stay are the same objects, four places further forward: place 0 now holds
    // item 4.
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(grid->visibleCells()[i], before[i + 4]);
    EXPECT_EQ(grid->cellForItemAtIndex(4), before[4].get());
    EXPECT_EQ(grid->indexOfCell(before[4].get()), 4u);
    EXPECT_EQ(grid->cellForItemAtIndex(0), nullptr);
    EXPECT_EQ(grid->rangeForVisibleItems(), (GridRange{4, 28}));
    // The row that left waits in the queue for the next one to come.
    EXPECT_EQ(numbers->reused, 0);
    // 165 / 80 puts row 2 first and brings in row 8, whose four cells are the ones row 0 gave up.
    grid->setContentOffset(CGPointMake(0, 165));
    EXPECT_EQ(numbers->reused, 4);
    // Item 0's old cell is on the grid, now serving an item of row 8.
    EXPECT_EQ(before[0]->superview(), grid.get());
}

TEST_F(GridViewTest, ATouchHighlightsLiftingSelectsAndScrollingTakesTheHighlightAway) {
    auto grid = makeGrid(CGRectMake(0, 0, 320, 400), 40);
    grid->setNumberOfColumns(4);
    grid->reloadData();
    turn();
    grid->layoutIfNeeded();
    for (auto& cell : grid->visibleCells()) cell->layoutIfNeeded();
    numbers->calls.clear();
    TouchInjector touch(*window);
    // Item 5 is in row 1, column 1, which covers 80 to 160 both ways, so (120, 120) is its middle.
    GridViewCell& five = *grid->cellForItemAtIndex(5);
    touch.down(CGPointMake(120, 120));
    // The highlight is looked for only after the finger has rested for 0.2 s, when the content has
    // been given the touch.
    step(0.2);
    EXPECT_TRUE(five.isHighlighted());
    EXPECT_FLOAT_EQ(five.selectionView().alpha(), 0.4f);
    touch.up(CGPointMake(120, 120));
    EXPECT_TRUE(five.isSelected());
    EXPECT_FALSE(five.isHighlighted());
    EXPECT_FLOAT_EQ(five.selectionView().alpha(), 0.7f);
    EXPECT_EQ(grid->selectedItemIndex(), 5u);
    EXPECT_EQ(numbers->calls.calls(), (std::vector<std::string>{"will select 5", "did select 5"}));
    // A second item: the first is deselected first.
    numbers->calls.clear();
    step(1);
    touch.tap(CGPointMake(40, 40));
    // The order is part of the contract: the old item is fully deselected before the new one is
    // announced.
    EXPECT_EQ(numbers->calls.calls(),
              (std::vector<std::string>{"will deselect 5", "did deselect 5", "will select 0", "did select 0"}));
    EXPECT_EQ(five.selectionView().alpha(), 0);
    // A finger that starts to scroll after the content has the touch takes the highlight away.
    step(1);
    touch.down(CGPointMake(200, 200));
    step(0.2);
    // (200, 200) is in row 2, column 2, which makes it item 2 * 4 + 2 = 10.
    GridViewCell& ten = *grid->cellForItemAtIndex(10);
    EXPECT_TRUE(ten.isHighlighted());
    touch.move(CGPointMake(200, 180));
    EXPECT_FALSE(ten.isHighlighted());
    EXPECT_EQ(grid->highlightedItemIndex(), kGridNotFound);
    touch.up(CGPointMake(200, 150));
    // The touch that became a scroll selects nothing, and the earlier selection of item 0 stays.
    EXPECT_EQ(grid->selectedItemIndex(), 0u);
}

TEST_F(GridViewTest, CellsFlyInWhileTouchesWait) {
    auto grid = makeGrid(CGRectMake(0, 0, 320, 400), 6);
    grid->setNumberOfColumns(4);
    // The argument asks for the animation although makeGrid() switched it off for plain reloads.
    grid->reloadData(true);
    ASSERT_EQ(grid->visibleCells().size(), 6u);
    for (auto& cell : grid->visibleCells()) {
        // The cells already exist and are listed as visible, but they are not on the grid yet and
        // wait at three times their size.
        EXPECT_EQ(cell->superview(), nullptr);
        EXPECT_FLOAT_EQ(cell->transform().a, 3);
    }
    // From the first cell that starts flying in, touches are not taken.
    auto anyFlying = [&] {
        for (auto& cell : grid->visibleCells())
            if (cell->superview()) return true;
        return false;
    };
    // Small steps find the start without fixing its exact time, and the limit of 60 ends the loop
    // after 0.6 s if no cell ever flies.
    for (int i = 0; i < 60 && !anyFlying(); ++i) step(0.01);
    ASSERT_TRUE(anyFlying());
    EXPECT_TRUE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    TouchInjector touch(*window);
    touch.tap(CGPointMake(40, 40));
    // The reload's cell requests may be in the list, but a selection caused by the tap would come
    // after them and be last.
    EXPECT_TRUE(numbers->calls.calls().empty() || numbers->calls.calls().back().rfind("cell", 0) == 0);
    step(0.5);
    step(0.3);
    // Once the cells have landed, touches must be let through again; if the block stayed, the
    // whole application would be deaf to them.
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_EQ(grid->selectedItemIndex(), kGridNotFound);
    for (auto& cell : grid->visibleCells()) {
        EXPECT_EQ(cell->superview(), grid.get());
        EXPECT_EQ(cell->transform(), CGAffineTransformIdentity);
    }
}

TEST_F(GridViewTest, ScrollingToRestTellsTheDataSource) {
    auto grid = makeGrid(CGRectMake(0, 0, 320, 400), 40);
    grid->setNumberOfColumns(4);
    grid->reloadData();
    TouchInjector touch(*window);
    touch.down(CGPointMake(100, 300));
    // Ten moves of 10 points, 0.05 s apart, take the finger from 300 up to 200.
    for (int y = 290; y >= 200; y -= 10) {
        step(0.05);
        touch.move(CGPointMake(100, float(y)));
    }
    // The finger rests for half a second before it lifts, so the release does not come straight
    // out of the movement.
    step(0.5);
    touch.up(CGPointMake(100, 200));
    step(2);
    // Scrolling also asks for new cells, so only the last call is compared.
    EXPECT_EQ(numbers->calls.calls().back(), "stable");
    // The finger travelled 100 points; asking for just over 50 leaves room for the part used up
    // before the scroll begins.
    EXPECT_GT(grid->contentOffset().y, 50);
}

}  // namespace
}  // namespace mv

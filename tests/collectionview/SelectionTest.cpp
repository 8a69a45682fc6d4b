// Highlight and selection through real touches on the window, in the order the delegate hears them.
#include "GridModel.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::TouchInjector;

// Drives a grid with injected touches and checks the exact list of delegate calls that results, so
// a wrong order fails as surely as a missing call. The delegate writes each call as text, such as
// "didSelect 3", and answers from two switches that a test can flip between touches. The fixture
// puts it on a twelve-item grid, and each test clears the record before the step it wants to look
// at alone. Touches start at cell centres, so an item needs a cell on screen before it can be
// touched. Time moves through step, which lets the highlight arrive before the finger lifts.
std::string at(IndexPath p) { return std::to_string(p.item); }

class Delegate : public GRCollectionViewDelegate {
public:
    // The question is recorded before it is answered, so a refused highlight or selection still
    // shows up in the list.
    std::optional<bool> shouldHighlightItemAtIndexPath(GRCollectionView&, IndexPath p) override {
        calls.record("shouldHighlight " + at(p));
        return highlights;
    }
    void didHighlightItemAtIndexPath(GRCollectionView&, IndexPath p) override { calls.record("didHighlight " + at(p)); }
    void didUnhighlightItemAtIndexPath(GRCollectionView&, IndexPath p) override { calls.record("didUnhighlight " + at(p)); }
    std::optional<bool> shouldSelectItemAtIndexPath(GRCollectionView&, IndexPath p) override {
        calls.record("shouldSelect " + at(p));
        return selects;
    }
    // Gives no answer at all, neither yes nor no. The programmatic deselect below still goes
    // through, so the view takes this as consent.
    std::optional<bool> shouldDeselectItemAtIndexPath(GRCollectionView&, IndexPath p) override {
        calls.record("shouldDeselect " + at(p));
        return std::nullopt;
    }
    void didSelectItemAtIndexPath(GRCollectionView&, IndexPath p) override { calls.record("didSelect " + at(p)); }
    void didDeselectItemAtIndexPath(GRCollectionView&, IndexPath p) override { calls.record("didDeselect " + at(p)); }
    test::CallRecorder calls;
    bool highlights = true;
    bool selects = true;
};

using Calls = std::vector<std::string>;

class Selection : public test::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        makeGrid({12});
        view->setDelegate(delegate);
    }
    // The middle of an item's cell, in the window.
    CGPoint centre(int64_t item) { return cellAt({0, item})->center(); }
    // Waiting between down and up puts the highlight calls ahead of the selection calls. A test of
    // an undelayed tap uses the injector's own tap instead.
    void tap(int64_t item) {
        TouchInjector fingers(*window);
        fingers.down(centre(item));
        step(0.2);  // past the scroll view's delay of content touches
        fingers.up(centre(item));
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(Selection, ATapHighlightsAfterTheContentDelayThenSelects) {
    TouchInjector fingers(*window);
    fingers.down(centre(1));
    EXPECT_TRUE(delegate->calls.calls().empty());  // held back while a drag may start
    step(0.2);
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 1", "didHighlight 1"}));
    EXPECT_TRUE(cellAt({0, 1})->isHighlighted());
    delegate->calls.clear();
    fingers.up(centre(1));
    // The highlight ends last, after the selection is reported, so the cell is never left plain
    // between the two states.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldSelect 1", "didSelect 1", "didUnhighlight 1"}));
    EXPECT_TRUE(cellAt({0, 1})->isSelected());
    EXPECT_FALSE(cellAt({0, 1})->isHighlighted());
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}}));

    // Single selection: the old item is let go before the new one is asked for.
    delegate->calls.clear();
    tap(2);
    // Item 1 is deselected without a shouldDeselect, and before item 2 is asked about.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 2", "didHighlight 2", "didDeselect 1", "shouldSelect 2",
                                              "didSelect 2", "didUnhighlight 2"}));
    EXPECT_FALSE(cellAt({0, 1})->isSelected());
    // Tapping it again selects it again.
    delegate->calls.clear();
    tap(2);
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 2", "didHighlight 2", "shouldSelect 2", "didSelect 2",
                                              "didUnhighlight 2"}));
}

TEST_F(Selection, AQuickTapStillSelectsAndARefusedHighlightDoesNotStopIt) {
    delegate->highlights = false;
    TouchInjector fingers(*window);
    fingers.tap(centre(3));
    // Nothing was highlighted, so there is no didUnhighlight either.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 3", "shouldSelect 3", "didSelect 3"}));
    EXPECT_TRUE(cellAt({0, 3})->isSelected());
    // A refused selection leaves nothing selected.
    delegate->highlights = true;
    // Item 3 is still selected here. The tap on 4 lets 3 go before asking about 4, so the refusal
    // leaves the selection empty instead of falling back to 3.
    delegate->selects = false;
    tap(4);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

TEST_F(Selection, MultipleSelectionTogglesAndTrimsWhenSwitchedOff) {
    view->setAllowsMultipleSelection(true);
    tap(0);
    tap(1);
    tap(2);
    EXPECT_EQ(view->indexPathsForSelectedItems().size(), 3u);
    delegate->calls.clear();
    tap(1);  // a tap on a selected item deselects it without asking
    // Here the highlight ends before the deselection is reported, the reverse of the order when a
    // tap selects.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 1", "didHighlight 1", "didUnhighlight 1", "didDeselect 1"}));
    EXPECT_FALSE(cellAt({0, 1})->isSelected());
    // A programmatic select of a selected item with notification does ask.
    delegate->calls.clear();
    // Items 0 and 2 are selected at this point. The final true asks for the delegate to be told,
    // and selecting 0 again toggles it off, leaving 2 for the taps on 3 and 5 to join.
    view->selectItemAtIndexPath({0, 0}, false, GRCollectionViewScrollPosition::None, true);
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldDeselect 0", "didDeselect 0"}));
    tap(3);
    tap(5);
    delegate->calls.clear();
    view->setAllowsMultipleSelection(false);  // 2, 3 and 5 selected
    // The items dropped are reported in index order, without being asked about. The one kept, 5,
    // is both the highest and the last tapped.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"didDeselect 2", "didDeselect 3"}));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));
}

TEST_F(Selection, APanStartedOnACellCancelsItsHighlightAndSelectsNothing) {
    // A hundred items give the grid something to scroll. The delegate is set again for the grid
    // just made.
    makeGrid({100});
    view->setDelegate(delegate);
    tap(0);
    delegate->calls.clear();
    TouchInjector fingers(*window);
    CGPoint start = centre(5);
    fingers.down(start);
    step(0.2);
    EXPECT_TRUE(cellAt({0, 5})->isHighlighted());
    EXPECT_FALSE(cellAt({0, 0})->isSelected());  // shown unselected while the finger is down
    // Six moves of 10 points, one per frame at 60 a second, carry the finger 60 points up, which
    // is enough for the pan to take over from the touch.
    for (int i = 1; i <= 6; ++i) {
        fingers.move({start.x, start.y - 10 * float(i)});
        step(1.0 / 60);
    }
    EXPECT_TRUE(view->isDragging());
    // Item 0 appears nowhere in the list: its cell only looked unselected during the touch, and
    // the selection itself never changed.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 5", "didHighlight 5", "didUnhighlight 5"}));
    EXPECT_FALSE(cellAt({0, 5})->isHighlighted());
    EXPECT_TRUE(cellAt({0, 0})->isSelected());  // the selection shows again
    fingers.up({start.x, start.y - 60});
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 0}}));
    EXPECT_FALSE(view->touchingIndexPath());
}

TEST_F(Selection, AFingerMovedToAnotherItemSelectsNothing) {
    // With scrolling off the moves cannot turn into a pan, so what ends the touch on item 0 is the
    // change of item alone.
    view->setScrollEnabled(false);
    TouchInjector fingers(*window);
    fingers.down(centre(0));
    step(0.2);
    fingers.move(centre(0));
    fingers.move(centre(1));
    fingers.up(centre(1));
    // The move that stays on item 0 asks and highlights a second time. Reaching item 1 ends that
    // highlight, and item 1 is never asked about.
    EXPECT_EQ(delegate->calls.calls(), (Calls{"shouldHighlight 0", "didHighlight 0", "shouldHighlight 0", "didHighlight 0",
                                              "didUnhighlight 0"}));
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_TRUE(view->indexPathsForHighlightedItems().empty());
}

TEST_F(Selection, AnItemSelectedOffScreenShowsSelectedWhenItComes) {
    makeGrid({100});
    // Selecting with no scroll position leaves the grid where it is, so item 90 has no cell yet
    // and the view must remember the selection by index path.
    view->selectItemAtIndexPath({0, 90}, false, GRCollectionViewScrollPosition::None);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 90}), nullptr);
    view->scrollToItemAtIndexPath({0, 90}, GRCollectionViewScrollPosition::None, false);
    view->layoutIfNeeded();
    ASSERT_TRUE(cellAt({0, 90}));
    EXPECT_TRUE(cellAt({0, 90})->isSelected());
    // The neighbour shows that the state went to the one item and not to every cell made in that
    // pass.
    EXPECT_FALSE(cellAt({0, 89})->isSelected());
}

}  // namespace
}  // namespace mv

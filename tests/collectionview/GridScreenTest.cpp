// The grid scenario's screen under the offscreen platform, checked by pixel probes after each
// animated change: every shown item in its own colour at its place.
#include "GridScenario.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using probe::GridScreen;

// Every position whose cell is on screen shows its item's colour (or the selected colour).
void expectShown(GridScreen& screen, const std::vector<int64_t>& selectedPositions = {}) {
    int checked = 0;
    for (int64_t position = 0; position < int64_t(screen.items.size()); ++position) {
        CGPoint c = screen.centreOf(position);
        if (c.y < 30 || c.y > 470) continue;
        bool selected = std::find(selectedPositions.begin(), selectedPositions.end(), position) != selectedPositions.end();
        QColor want = selected ? GridScreen::selectedColour() : GridScreen::colourOf(screen.items[size_t(position)]);
        EXPECT_TRUE(test::near(screen.pixel(c), want)) << "position " << position;
        ++checked;
    }
    EXPECT_GE(checked, 16);
}

TEST(GridScreen, ScrollTapDeleteInsertAndMoveShowEveryItemInPlace) {
    auto screen = GridScreen::make();
    expectShown(*screen);
    screen->scrollUp(300);
    // The drag starts once the finger has gone 10 points.
    EXPECT_NEAR(screen->grid->contentOffset().y, 270, 1);
    expectShown(*screen);
    screen->tap(screen->centreOf(21));
    expectShown(*screen, {21});

    screen->deleteItems({20, 21});
    screen->advance(0.35);
    // The selected item is gone; the set still names its place, where no view was prepared.
    expectShown(*screen);
    EXPECT_EQ(screen->grid->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 21}}));

    screen->insertItems(20, {100, 101, 102});
    screen->advance(0.35);
    expectShown(*screen, {21});  // a new cell at the selected place is prepared selected
    EXPECT_TRUE(test::near(screen->pixel(screen->centreOf(20)), GridScreen::colourOf(100)));

    screen->moveItem(22, 26);
    screen->advance(0.35);
    expectShown(*screen, {21});
    EXPECT_TRUE(test::near(screen->pixel(screen->centreOf(26)), GridScreen::colourOf(102)));
}

}  // namespace
}  // namespace mv

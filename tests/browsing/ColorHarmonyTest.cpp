// The harmony and cross-reference screens over the bundle's sample guides.
#include "browsing/MVColorHarmonyViewController.h"
#include "browsing/MVColorXRefViewController.h"
#include "browsing/UIContentTouchesTableView.h"

#include "UITestSupport.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <functional>

namespace mv {
namespace {

using Harmonies = std::vector<CLColorList>;

// The first colour of the sample guides whose harmonies in its own guide satisfy `wanted`.
CLColorRef findColour(const std::function<bool(const Harmonies&)>& wanted) {
    for (const auto& guide : CLLibrary::veltoraFandecks()) {
        guide->loadCacheIfNeeded();
        // Looks at every third position to keep the search short, so a fitting colour in between
        // is passed over. A change to the sample guides can leave no match, and the callers assert
        // on the null result.
        for (unsigned i = 0; i < guide->numberOfColors(); i += 3) {
            CLColorRef colour = guide->colorInBookOrderAtIndex(i);
            // The null check comes first because the spacer flag is read through the pointer.
            // Spacers are skipped since they stand for gaps in the guide.
            if (colour && !colour->veltoraIsSpacer && wanted(colour->calculateHarmoniesInLibrary(guide))) return colour;
        }
    }
    return nullptr;
}

// Slot 0 of a harmony holds the colour itself, so its first match is slot 1. A null there means no
// match was found.
bool firstMatch(const CLColorList& row) { return row.size() >= 2 && row[1]; }

class ColorHarmony : public test::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        turn();
    }
    void TearDown() override {
        step(1);
        UITest::TearDown();
    }
    // Pushes the screen and lets it settle.
    void show(const std::shared_ptr<UIViewController>& screen) {
        navigation->pushViewController(screen, false);
        turn();
    }
    // Reads the first label of the rows in order, scrolling to each one because a row outside the
    // view has no cell. It leaves the table scrolled to its last row.
    static std::vector<std::string> titles(UITableViewController& screen) {
        std::vector<std::string> all;
        UITableView& table = *screen.tableView();
        for (int64_t row = 0; row < table.numberOfRowsInSection(0); ++row) {
            table.scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Middle, false);
            all.push_back(table.cellForRowAtIndexPath({0, row})->textLabel()->text());
        }
        return all;
    }

    // The plain root controller gives the tested screens something to be pushed onto and popped
    // back to.
    std::shared_ptr<UINavigationController> navigation =
        std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    std::shared_ptr<UIWindow> window;
};

TEST_F(ColorHarmony, EachHarmonyWithAFirstMatchIsARowOfItsChips) {
    // Demands a first match in every harmony, so no row is dropped and row n of the table is
    // harmony n of the calculation. The loop below depends on that.
    CLColorRef colour = findColour([](const Harmonies& h) {
        return std::all_of(h.begin(), h.end(), [](const CLColorList& row) { return firstMatch(row); });
    });
    ASSERT_TRUE(colour);
    auto screen = std::make_shared<MVColorHarmonyViewController>();
    screen->setColor(colour);
    show(screen);
    EXPECT_EQ(screen->title(), "Harmonies");
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(std::dynamic_pointer_cast<UIContentTouchesTableView>(screen->tableView()));
    EXPECT_EQ(screen->tableView()->rowHeight(), 80);
    EXPECT_EQ(titles(*screen),
              (std::vector<std::string>{"Monochromatic", "Analogous", "Split Compliment", "Triadic", "Compliment"}));
    EXPECT_FALSE(screen->willSelectRowAtIndexPath(*screen->tableView(), {0, 0}));
    EXPECT_EQ(screen->titleForFooterInSection(*screen->tableView(), 0).substr(0, 36), "Colors displayed here may not match ");

    // Calculated afresh in the colour's own guide, as a reference independent of what the screen
    // holds.
    const Harmonies expected =
        colour->calculateHarmoniesInLibrary(CLLibrary::veltoraFandeckWithIdentifier(colour->veltoraFandeckIdentifier));
    UITableView& table = *screen->tableView();
    // Collecting the titles scrolled to the end, so the table returns to the top before the
    // picture is taken. Cells and picture then show the same scroll position.
    table.scrollToRowAtIndexPath({0, 0}, UITableViewScrollPosition::Top, false);
    step(0.5);
    QImage picture = window->renderImage(2);
    for (int64_t row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // The screen's data is checked for all five rows, even those below the visible part, where
        // the cell checks are skipped.
        EXPECT_EQ(screen->harmoniesAtIndex(size_t(row)), expected[size_t(row)]);
        EXPECT_EQ(screen->harmoniesAtIndex(size_t(row))[0], colour);
        auto cell = std::dynamic_pointer_cast<CLColorListViewCell>(table.cellForRowAtIndexPath({0, row}));
        if (!cell) continue;  // below the screen
        EXPECT_EQ(cell->colors(), expected[size_t(row)]);
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
        // The chips as drawn show the harmony's colours.
        for (size_t i = 0; i < cell->colors().size(); ++i) {
            CLColorView& chip = cell->colorListView()->colorViewForColorAtIndex(i);
            CGRect patch = chip.convertRectToView(chip.rectForPatch(), nullptr);
            QColor field = test::pixelAt(picture, {CGRectGetMidX(patch), patch.origin.y + patch.size.height * 0.3f});
            const int* rgb = cell->colors()[i]->veltorasRGB();
            EXPECT_TRUE(test::near(field, QColor(rgb[0], rgb[1], rgb[2]), 12)) << i << " " << field.name().toStdString();
        }
    }
}

TEST_F(ColorHarmony, AHarmonyWithoutAFirstMatchLosesItsRowAndALaterGapIsABlankChip) {
    CLColorRef noTriad = findColour([](const Harmonies& h) {
        // The harmonies come as monochromatic, analogous, split complement, triadic and
        // complement, so index 3 must lack its first match while the other four have theirs.
        return !firstMatch(h[3]) && firstMatch(h[0]) && firstMatch(h[1]) && firstMatch(h[2]) && firstMatch(h[4]);
    });
    ASSERT_TRUE(noTriad) << "no sample colour lacks only its triadic match";
    auto screen = std::make_shared<MVColorHarmonyViewController>();
    screen->setColor(noTriad);
    show(screen);
    EXPECT_EQ(titles(*screen),
              (std::vector<std::string>{"Monochromatic", "Analogous", "Split Compliment", "Compliment"}));
    // Indices count visible rows, not harmonies: with the triad gone, the complement moves from 4
    // to 3. Its size of 2 tells it from the longer triad.
    EXPECT_EQ(screen->harmoniesAtIndex(3).size(), 2u);  // the complement: the colour and one match

    CLColorRef gap = findColour([](const Harmonies& h) {
        // The size is tested before slot 2 is read, as a complement has just two slots.
        return std::any_of(h.begin(), h.end(), [](const CLColorList& row) { return firstMatch(row) && row.size() > 2 && !row[2]; });
    });
    ASSERT_TRUE(gap) << "no sample colour has a harmony with only its second match missing";
    screen->setColor(gap);
    UITableView& table = *screen->tableView();
    bool seen = false;
    for (int64_t row = 0; row < table.numberOfRowsInSection(0); ++row) {
        const CLColorList colours = screen->harmoniesAtIndex(size_t(row));
        // Passes over rows with fewer than three slots or with a second match, leaving the ones
        // that should show a blank chip.
        if (colours.size() < 3 || colours[2]) continue;
        table.scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Middle, false);
        auto cell = std::dynamic_pointer_cast<CLColorListViewCell>(table.cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        // The row keeps room for three chips although one has no colour, so the missing match
        // stays visible as a gap in its own place.
        EXPECT_EQ(cell->colorListView()->maxNumberOfColors, 3u);
        EXPECT_FALSE(cell->colorListView()->colorViewForColorAtIndex(2).color());
        seen = true;
    }
    // Without this the test would pass even if no row with a gap had been met.
    EXPECT_TRUE(seen);
}

TEST_F(ColorHarmony, NoColourOrNoFirstMatchAnywhereGivesEmptyTables) {
    auto harmonies = std::make_shared<MVColorHarmonyViewController>();
    show(harmonies);
    EXPECT_EQ(harmonies->tableView()->numberOfRowsInSection(0), 0);
    // Index 0 is already past the end here. The harmony screen answers with an empty list and the
    // cross-reference screen with null, so asking is allowed before a colour is set.
    EXPECT_TRUE(harmonies->harmoniesAtIndex(0).empty());
    auto references = std::make_shared<MVColorXRefViewController>();
    show(references);
    EXPECT_EQ(references->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(references->xrefAtIndex(0));

    // A colour of a guide that is not installed: no harmony finds a match anywhere.
    auto lonely = std::make_shared<CLColor>();
    const double red[3] = {45, 65, 45};
    lonely->setVeltoraLabD502(red);
    lonely->veltoraFandeckIdentifier = "myveltora.not-installed";
    harmonies->setColor(lonely);
    EXPECT_EQ(harmonies->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(harmonies->rowNames().empty());
}

TEST_F(ColorHarmony, CrossReferencesListTheOtherGuidesWithAMatchAndLeavingPurgesThem) {
    const auto& guides = CLLibrary::veltoraFandecks();
    CLColorRef colour = guides.at(0)->colorInBookOrderAtIndex(250);
    auto screen = std::make_shared<MVColorXRefViewController>();
    screen->setColor(colour);
    show(screen);
    EXPECT_EQ(screen->title(), "Cross References");

    const CLColorList expected = colour->calculateCrossReferences();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(screen->crossReferences(), expected);
    std::vector<std::string> names;
    // The names are gathered in the order of the matches, so the comparison below checks the order
    // of the rows as well as their titles.
    for (const auto& match : expected) {
        EXPECT_NE(match->veltoraFandeckIdentifier, colour->veltoraFandeckIdentifier);
        names.push_back(CLLibrary::veltoraFandeckWithIdentifier(match->veltoraFandeckIdentifier)->name());
    }
    EXPECT_EQ(titles(*screen), names);
    EXPECT_LT(expected.size(), guides.size());  // never the colour's own guide
    auto cell = std::dynamic_pointer_cast<CLColorListViewCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // A row pairs the colour with its match in that guide, so the two can be compared side by
    // side.
    EXPECT_EQ(cell->colors(), (CLColorList{colour, expected[0]}));

    // Leaving the screen lets every guide drop what the computation loaded.
    CLColorRef before = guides.at(1)->colorInBookOrderAtIndex(3);
    navigation->popViewControllerAnimated(false);
    turn();
    EXPECT_NE(guides.at(1)->colorInBookOrderAtIndex(3), before);
}

// The screens' two-sentence footer wraps over as many lines as it needs, its last line drawn
// inside the footer like its first; the line breaks that end it add no empty lines.
TEST_F(ColorHarmony, TheFooterWrapsWholeUnderTheRows) {
    auto screen = std::make_shared<MVColorXRefViewController>();
    screen->setColor(CLLibrary::veltoraFandecks().at(0)->colorInBookOrderAtIndex(250));
    show(screen);
    auto footer = screen->tableView()->footerViewForSection(0);
    ASSERT_TRUE(footer);
    const CGSize size = footer->bounds().size;
    // The two bounds together fix the height at 22 + 60 = 82 points: 22 with one line of text and
    // 20 for each of the three further lines.
    EXPECT_GE(size.height, 22 + 3 * 20);  // four lines at least in the table's 320 points
    EXPECT_LE(size.height, 22 + 3 * 20);  // and no empty lines for the line breaks at its end
    const QImage picture = test::renderView(*footer);
    // White text on the grey bar: along the first line and along the last line of text.
    auto inkOnLine = [&](float top) {
        int white = 0;
        for (float y = top; y < top + 20; y += 1)
            for (float x = 12; x < size.width - 12; x += 1) white += test::pixelAt(picture, {x, y}).lightness() > 230;
        return white;
    };
    EXPECT_GT(inkOnLine(1), 50);
    // The fourth line starts at 1 + 60 = 61 and its band ends by 81, inside the 82 points. The
    // threshold is lower than for the first line because the last may hold a single short word.
    EXPECT_GT(inkOnLine(1 + 3 * 20), 20);  // "color." or more
}

}  // namespace
}  // namespace mv

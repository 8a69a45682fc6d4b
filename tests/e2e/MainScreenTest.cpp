// `make run` end to end: the program started as the Makefile starts it (build/bin/myveltora, no
// arguments) shows the main screen in a real window, its first tab, the guide browser, selected
// and on screen above the palette strip; the mouse opens every page card of the fan and turns the
// strip's palettes.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace mv::test {
namespace {

TEST(EndToEndMainScreen, TheFirstTabShowsAboveThePaletteStrip) {
    RunningApp app("main-screen");
    ASSERT_TRUE(app.start());
    const auto tree = app.viewTree();
    std::optional<DumpedView> segments, browser, strip;
    for (const auto& view : tree.views) {
        if (!view.shown) continue;
        if (view.className == "UISegmentedControl") segments = view;
        if (view.className == "MVFlowView") browser = view;
        if (view.className == "CLColorListView" && !strip) strip = view;
    }
    ASSERT_TRUE(segments && browser && strip) << tree.text;
    EXPECT_EQ(segments->texts, (std::vector<std::string>{"Fandeck", "Photo", "Tintora"}));
    EXPECT_EQ(segments->selected, 0);
    // Between the top bar and the strip, the strip right below it.
    EXPECT_EQ(browser->y, 64);
    EXPECT_EQ(browser->y + browser->height, strip->y);
    EXPECT_EQ(strip->y, 339);

    // The guide's fan fills the tab with the guide's many colours; the strip's empty slots below.
    const QImage shot = app.screenshot("main-screen");
    std::set<std::array<int, 3>> colours;
    for (double x = 10; x < 310; x += 2) colours.insert(app.pointColor(shot, x, 190));
    EXPECT_GT(colours.size(), 20u);
    const auto ground = app.pointColor(shot, 10, 367);
    EXPECT_TRUE(ground[0] >= 40 && ground[0] <= 52 && ground[2] >= 50 && ground[2] <= 62)
        << ground[0] << " " << ground[1] << " " << ground[2];
    EXPECT_TRUE(app.close());
}

// Whether two colours differ by more than `by` in some channel.
bool differ(const std::array<int, 3>& a, const std::array<int, 3>& b, int by) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > by) return true;
    return false;
}

TEST(EndToEndMainScreen, EveryFanCardUnderTheMouseOpensAPage) {
    RunningApp app("main-screen-fan");
    ASSERT_TRUE(app.start());
    const auto flow = app.viewTree().find("", "MVFlowView");
    ASSERT_TRUE(flow);
    // The cards turn about one point in the middle, 178.6 points below the flow's top; their
    // outer halves stand side by side along an arc about it, a card every 10 to 15 degrees, from
    // the left up to the cover at the right (past 320 degrees), which opens nothing.
    const double pivotX = flow->midX(), pivotY = flow->y + 178.6, radius = 135;
    auto along = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return std::pair{pivotX + radius * std::cos(a), pivotY + radius * std::sin(a)};
    };
    const QImage fan = app.screenshot("main-screen-fan");
    const auto ground = app.pointColor(fan, 5, 240);
    auto onCard = [&](double degrees) {
        for (double d : {-0.6, 0.0, 0.6}) {
            const auto [x, y] = along(degrees + d);
            if (!differ(app.pointColor(fan, x, y), ground, 30)) return false;
        }
        return true;
    };
    // Every card a click can reach opens a page, wherever on the card it lands, its edges
    // included (where the clear margin of the card in front lies over it); the pages differ.
    std::set<std::array<int, 3>> opened;
    int clicks = 0;
    for (double degrees = 200; degrees <= 314; degrees += 6) {
        if (!onCard(degrees)) continue;
        SCOPED_TRACE(degrees);
        const auto [x, y] = along(degrees);
        app.click(x, y);
        ++clicks;
        ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
        opened.insert(app.pointColor(app.screenshot("main-screen-fan-open"), 160, 110));
        ASSERT_TRUE(app.tap("Done"));
        ASSERT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Done", "UIButton"); }));
        ASSERT_TRUE(app.waitForDrawn());  // the fan is back
    }
    EXPECT_GE(clicks, 12);
    EXPECT_GE(opened.size(), 6u);
    EXPECT_TRUE(app.close());
}

TEST(EndToEndMainScreen, ASwipeAcrossTheStripTurnsThePalette) {
    RunningApp app("main-screen-strip");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(100, 150));
    ASSERT_TRUE(app.takeColour(200, 150));
    // The chips of the palette shown in the strip, and which page dot is lit.
    auto chips = [&] {
        std::vector<DumpedView> found;
        for (const auto& view : app.viewTree().views)
            if (view.shown && view.className == "CLColorView" && view.y >= 339 && view.y < 436) found.push_back(view);
        return found;
    };
    auto litDot = [&] {
        const QImage shot = app.screenshot("main-screen-strip");
        for (int page = 0; page < 10; ++page)
            if (app.pointColor(shot, 88 + 16 * page, 430)[0] > 150) return page;
        return -1;
    };
    const auto taken = chips();
    ASSERT_EQ(taken.size(), 2u);
    ASSERT_EQ(litDot(), 0);
    // From the gap between the two chips to the left: the next palette, empty.
    app.swipe((taken[0].x + taken[0].width + taken[1].x) / 2, 380, 20, 380);
    EXPECT_TRUE(waitFor(5, [&] { return chips().empty(); }));
    // The page dots follow the page once its scrolling has settled, which a loaded machine
    // can put off past the moment the chips have gone.
    EXPECT_TRUE(waitFor(5, [&] { return litDot() == 1; }));
    // From an empty slot to the right: back to the first.
    app.swipe(60, 380, 300, 380);
    EXPECT_TRUE(waitFor(5, [&] { return chips().size() == 2; }));
    EXPECT_TRUE(waitFor(5, [&] { return litDot() == 0; }));
    // Beside the chips, too.
    app.swipe(290, 380, 40, 380);
    EXPECT_TRUE(waitFor(5, [&] { return chips().empty(); }));
    EXPECT_TRUE(waitFor(5, [&] { return litDot() == 1; }));
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

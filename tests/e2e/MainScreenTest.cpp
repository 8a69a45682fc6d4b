// `make run` end to end: the program started as the Makefile starts it (build/bin/myveltora, no
// arguments) shows the main screen in a real window, its first tab, the guide browser, selected
// and on screen above the palette strip.
#include "RunningApp.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mv::test

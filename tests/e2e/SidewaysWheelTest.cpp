// The wheel over views that scroll only sideways, end to end: the real program under a window
// manager, a mouse wheel turned up and down through the display server. The fan, its index strip,
// an opened page's chips and the palette strip move sideways, as desktop toolkits move such views,
// and never up or down.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {
namespace {

// The left edges of the shown views of a class within a band of the window, left to right.
std::vector<double> edgesIn(const ViewTree& tree, const std::string& className, double top, double bottom) {
    std::vector<double> xs;
    for (const auto& view : tree.views)
        if (view.shown && view.className == className && view.midY() >= top && view.midY() < bottom && view.midX() > 0 &&
            view.midX() < 320)
            xs.push_back(view.x);
    std::sort(xs.begin(), xs.end());
    return xs;
}

// Where the fan's cards turned fully to the right stand (most cards of the fan do): their pivot
// stays in the middle of the fan's area while it turns, so their place moves only if the fan does.
std::optional<DumpedView> fanRightCards(const ViewTree& tree) {
    std::map<std::array<long, 4>, int> counts;
    std::optional<DumpedView> most;
    int best = 0;
    for (const auto& view : tree.views) {
        if (!view.shown || view.className != "MVFandeckFlowViewItem") continue;
        const int n = ++counts[{std::lround(view.x), std::lround(view.y), std::lround(view.width), std::lround(view.height)}];
        if (n > best) {
            best = n;
            most = view;
        }
    }
    return best >= 3 ? most : std::nullopt;
}

TEST(EndToEndSidewaysWheel, TheFanItsIndexStripAndAnOpenedPagesChipsTurnUnderTheWheel) {
    RunningApp app("sideways-wheel-fan");
    ASSERT_TRUE(app.start());
    const auto flow = app.viewTree().find("", "MVFlowView");
    ASSERT_TRUE(flow);
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the fan to open and come to rest";
    const QImage before = app.screenshot("sideways-wheel-fan");
    // Down over the fan turns it: the cards under the same points are others.
    auto fanChanged = [&](const QImage& was) {
        const QImage now = app.screenshot("sideways-wheel-fan-turned");
        int differing = 0;
        for (double x = 20; x < 300; x += 10)
            if (app.pointColor(now, x, flow->y + 120) != app.pointColor(was, x, flow->y + 120)) ++differing;
        return differing > 5;
    };
    const auto cards = fanRightCards(app.viewTree());
    ASSERT_TRUE(cards) << app.viewTree().text;
    // It turns in its place: the cards do not go up or down.
    auto inPlace = [&] {
        const auto now = fanRightCards(app.viewTree());
        return now && std::lround(now->y) == std::lround(cards->y) && std::lround(now->x) == std::lround(cards->x);
    };
    app.wheel(flow->midX(), flow->y + 120, -1);
    EXPECT_TRUE(waitFor(5, [&] { return fanChanged(before); })) << "waited for the fan to turn under the wheel";
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the fan to come to rest";
    EXPECT_TRUE(inPlace()) << "the fan left its place under the wheel\n" << app.viewTree().text;
    // And back over its index strip, at the flow's foot.
    const QImage turned = app.screenshot("sideways-wheel-fan-turned");
    app.wheel(flow->midX(), flow->y + flow->height - 12, 1);
    EXPECT_TRUE(waitFor(5, [&] { return fanChanged(turned); })) << "waited for the fan to turn under the wheel over its strip";
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the fan to come to rest";
    EXPECT_TRUE(inPlace()) << "the fan left its place under the wheel over its strip\n" << app.viewTree().text;

    // An opened page: its row of chips turns a chip a notch, and back.
    app.click(160, 150);
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
    ASSERT_TRUE(waitFor(10, [&] { return edgesIn(app.viewTree(), "CLColorView", 64, 339).size() >= 2; }))
        << "waited for the page's chips\n" << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the chips to slide in";
    const auto chips = edgesIn(app.viewTree(), "CLColorView", 64, 339);
    app.wheel(160, 150, -1);
    EXPECT_TRUE(waitFor(5, [&] {
        const auto now = edgesIn(app.viewTree(), "CLColorView", 64, 339);
        return !now.empty() && now != chips;
    })) << "waited for the chips to move sideways\n" << app.viewTree().text;
    app.screenshot("sideways-wheel-chips");
    app.wheel(160, 150, 1);
    EXPECT_TRUE(waitFor(5, [&] { return edgesIn(app.viewTree(), "CLColorView", 64, 339) == chips; }))
        << "waited for the chips to come back\n" << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

TEST(EndToEndSidewaysWheel, ThePaletteStripTurnsOnePaletteANotch) {
    RunningApp app("sideways-wheel-strip");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(137, 110));
    auto stripChips = [&] { return edgesIn(app.viewTree(), "CLColorView", 339, 436).size(); };
    ASSERT_EQ(stripChips(), 1u) << app.viewTree().text;
    // Down: the next palette, empty; up: back to the one with the colour.
    app.wheel(160, 380, -1);
    EXPECT_TRUE(waitFor(5, [&] { return stripChips() == 0; })) << "waited for the next palette\n" << app.viewTree().text;
    app.screenshot("sideways-wheel-strip");
    app.wheel(160, 380, 1);
    EXPECT_TRUE(waitFor(5, [&] { return stripChips() == 1; })) << "waited for the first palette again\n" << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

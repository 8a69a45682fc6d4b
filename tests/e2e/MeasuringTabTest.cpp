// The measuring device end to end: `tintorasim` on a pseudo-terminal with stored measurements,
// then the real program, which opens on the measuring tab with them as chips; a measurement
// taken on the device joins at the top.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mv::test {
namespace {

// The chips shown, in reading order.
std::vector<DumpedView> chips(const ViewTree& tree) {
    std::vector<DumpedView> found;
    for (const auto& view : tree.views)
        if (view.shown && view.className == "MVDeviceColorCell") found.push_back(view);
    std::sort(found.begin(), found.end(), [](const DumpedView& a, const DumpedView& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return found;
}

TEST(EndToEndMeasuring, OpensOnTheMeasuringTabWithTheStoredMeasurementsAndANewOneJoinsAtTheTop) {
    RunningApp app("measuring");
    DeviceSimulator simulator(app.home() / "accessories");
    ASSERT_TRUE(simulator.started());
    for (const char* colour : {"HC 252-49-7", "HC 101-85-7", "HC 000-61-7"})
        ASSERT_TRUE(simulator.type(std::string("measure ") + colour));
    ASSERT_EQ(simulator.history().size(), 3u);

    ASSERT_TRUE(app.start());
    std::vector<DumpedView> shown;
    ASSERT_TRUE(waitFor(30, [&] { return (shown = chips(app.viewTree())).size() == 3; })) << app.viewTree().text;
    const auto tabs = app.viewTree().find("Tintora", "UISegmentedControl");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->selected, 2);
    const QImage before = app.screenshot("measuring-tab");
    // The chip's colour patch, above its name.
    auto colourOf = [&app](const QImage& image, const DumpedView& chip) {
        return app.pointColor(image, chip.midX(), chip.y + chip.height * 0.3);
    };
    // The three guide colours, each its own.
    EXPECT_NE(colourOf(before, shown[0]), colourOf(before, shown[1]));
    EXPECT_NE(colourOf(before, shown[1]), colourOf(before, shown[2]));

    ASSERT_TRUE(simulator.type("measure HC 180-61-7"));
    std::vector<DumpedView> after;
    ASSERT_TRUE(waitFor(30, [&] { return (after = chips(app.viewTree())).size() == 4; })) << app.viewTree().text;
    const QImage measured = app.screenshot("measuring-new");
    EXPECT_EQ(after[0].x, shown[0].x);
    EXPECT_EQ(after[0].y, shown[0].y);
    // The old chips moved one place on; the new one is at the top.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(colourOf(measured, after[i + 1]), colourOf(before, shown[i])) << i;
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(colourOf(measured, after[0]), colourOf(before, shown[i])) << i;

    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

// The display calibration end to end: `linkprobe calibrate` plays the desktop program against
// the real program; after "Yes" the window flips over to the calibration view, which shows the
// patches, and flips back to the application when the desktop program ends.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace mv::test {
namespace {

bool showsCalibration(const ViewTree& tree) {
    for (const auto& view : tree.views)
        for (const auto& text : view.texts)
            if (view.shown && text.starts_with("Display calibration in progress.")) return true;
    return false;
}

TEST(EndToEndCalibration, TheWindowFlipsToThePatchesAndBackWhenTheDesktopProgramEnds) {
    RunningApp app("calibration-" + std::to_string(::getpid()));
    ASSERT_TRUE(app.start());
    const QImage before = app.screenshot("calibration-before");

    int port = 0;
    ASSERT_TRUE(waitFor(30, [&] { return (port = advertisedPort(app.name())) != 0; }));
    // Each patch stays a second before its answer: eight red ones keep the patch up long enough.
    const auto patches = app.home() / "patches.txt";
    {
        std::ofstream out(patches);
        for (int i = 0; i < 8; ++i) out << "255 0 0\n";
    }
    const QString profile = QString::fromUtf8(std::getenv("MV_SOURCE_DIR")) + "/tests/colormodel/corpus/profiles/display-vcgt.icc";
    QProcess desktop;
    desktop.start(buildProgram("linkprobe"), {"calibrate", "127.0.0.1", QString::number(port), "--patches",
                                              QString::fromStdString(patches.string()), "--profile", profile});
    ASSERT_TRUE(app.waitForText("Display Calibration", 30)) << app.viewTree().text;
    ASSERT_TRUE(app.tap("Yes"));

    ASSERT_TRUE(waitFor(30, [&] { return showsCalibration(app.viewTree()); }));
    // Past the 0.5-s flip: the whole window shows the patch.
    QThread::msleep(700);
    const QImage during = app.screenshot("calibration-patch");
    if (showsCalibration(app.viewTree())) {
        for (const auto& [x, y] : {std::pair{20.0, 100.0}, std::pair{300.0, 460.0}, std::pair{160.0, 30.0}}) {
            const auto color = app.pointColor(during, x, y);
            EXPECT_GT(color[0], 200) << x << "," << y;
            EXPECT_LT(color[1] + color[2], 40) << x << "," << y;
        }
    } else {
        ADD_FAILURE() << "the calibration ended before its picture was taken";
    }

    ASSERT_TRUE(desktop.waitForFinished(120000)) << desktop.readAllStandardOutput().toStdString()
                                                 << desktop.readAllStandardError().toStdString() << app.viewTree().text;
    EXPECT_EQ(desktop.exitCode(), 0) << desktop.readAllStandardError().toStdString();
    const std::string statuses = desktop.readAllStandardOutput().toStdString();
    EXPECT_TRUE(statuses.starts_with("200\n")) << statuses.substr(0, 40);
    // Flipped back: the application's window as before, and it takes touches again.
    ASSERT_TRUE(waitFor(10, [&] { return !showsCalibration(app.viewTree()); }));
    QThread::msleep(700);
    const QImage after = app.screenshot("calibration-after");
    for (const auto& [x, y] : {std::pair{160.0, 28.0}, std::pair{10.0, 350.0}, std::pair{160.0, 440.0}})
        EXPECT_EQ(app.pointColor(after, x, y), app.pointColor(before, x, y)) << x << "," << y;
    ASSERT_TRUE(app.tap("Actions"));
    EXPECT_TRUE(app.waitForText("Send to Other Device", 10));
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

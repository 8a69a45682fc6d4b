// The desktop window end to end: the real program under a window manager keeps its picture's
// proportion when the window is resized, takes the wheel over tables and a long alert message,
// and the desktop's keys: Return and Escape for alerts, bars and the full-screen colour, Ctrl+C
// to the desktop's clipboard (read back with the clipboard's own tool), Ctrl+Q to end as closing
// the window does.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

// X key symbols.
constexpr unsigned kEscape = 0xff1b, kReturn = 0xff0d, kControl = 0xffe3, kKeyQ = 0x71, kKeyC = 0x63;

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance = 12) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

TEST(EndToEndWindow, TheDisclaimerShowsWholeAndReturnPressesItsOK) {
    RunningApp app("window-disclaimer");
    ASSERT_TRUE(app.start(false));
    const auto title = app.waitForText("Disclaimer", 30, "UILabel");
    ASSERT_TRUE(title);
    const auto tree = app.viewTree();
    const auto ok = tree.find("OK", "UIButton");
    std::optional<DumpedView> message;
    for (const auto& view : tree.views)
        if (view.shown && view.className == "UILabel" && !view.texts.empty() && view.texts[0].starts_with("The colours shown"))
            message = view;
    ASSERT_TRUE(ok && message) << tree.text;
    // One paragraph, every line of it between the title and the button, inside the shown part.
    EXPECT_EQ(message->texts[0].find('\n'), message->texts[0].size() - 1);
    EXPECT_GE(message->y, title->y + title->height);
    EXPECT_LE(message->y + message->height, ok->y);
    EXPECT_GE(title->y, tree.shown.y);
    EXPECT_LE(ok->y + ok->height, tree.shown.y + tree.shown.height);
    app.screenshot("window-disclaimer");

    app.key(kReturn);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Disclaimer"); }));
    EXPECT_TRUE(app.close());
}

TEST(EndToEndWindow, ALongAlertMessageScrollsUnderTheWheel) {
    // The bundle with a disclaimer far longer than the window.
    const char* build = std::getenv("MV_BUILD_DIR");
    const char* home = std::getenv("MYVELTORA_HOME");
    ASSERT_TRUE(build && home);
    const fs::path bundle = fs::path(home) / "long-disclaimer-bundle";
    fs::create_directories(bundle);
    for (const auto& entry : fs::directory_iterator(fs::path(build) / "resources"))
        if (entry.path().filename() != "disclaimer.txt") fs::create_symlink(entry.path(), bundle / entry.path().filename());
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Sentence " + std::to_string(i) + " of a long disclaimer. ";
    text += "The last words.";
    std::ofstream(bundle / "disclaimer.txt") << text;

    RunningApp longer("window-long-alert", {}, {{"MYVELTORA_RESOURCES", bundle.string()}});
    ASSERT_TRUE(longer.start(false));
    ASSERT_TRUE(longer.waitForText(text, 30, "UILabel"));
    auto message = [&] { return *longer.viewTree().find(text, "UILabel"); };
    const DumpedView before = message();
    const auto ok = longer.viewTree().find("OK", "UIButton");
    ASSERT_TRUE(ok);
    EXPECT_GT(before.y + before.height, ok->y);  // more than fits
    longer.screenshot("window-long-alert");

    // The wheel down over the message moves it up; the button stays.
    longer.wheel(160, before.y + 40, -3);
    EXPECT_TRUE(waitFor(5, [&] { return message().y < before.y - 60; })) << longer.viewTree().text;
    EXPECT_EQ(longer.viewTree().find("OK", "UIButton")->y, ok->y);
    // And back.
    longer.wheel(160, before.y + 40, 10);
    EXPECT_TRUE(waitFor(5, [&] { return message().y == before.y; })) << longer.viewTree().text;
    longer.screenshot("window-long-alert-scrolled");
    longer.key(kReturn);
    EXPECT_TRUE(waitFor(10, [&] { return !longer.viewTree().find("Disclaimer"); }));
    EXPECT_TRUE(longer.close());
}

TEST(EndToEndWindow, AWideWindowKeepsThePicturesProportionOnABlackGround) {
    RunningApp app("window-resize");
    ASSERT_TRUE(app.start());
    const QImage before = app.screenshot("window-before-resize");
    ASSERT_TRUE(app.resize(1000, 600));
    const QImage after = app.screenshot("window-1000x600");
    ASSERT_EQ(after.size(), QSize(1000, 600));
    // The picture: 600 pixels high, 320 x 460 points across the middle; black beside it.
    const double scale = 600.0 / 460, left = (1000 - 320 * scale) / 2;
    for (int y : {10, 300, 590}) {
        EXPECT_EQ(after.pixel(int(left) - 3, y) & 0xffffff, 0u) << y;
        EXPECT_EQ(after.pixel(int(left + 320 * scale) + 3, y) & 0xffffff, 0u) << y;
    }
    // The same points show the same colours as before: the top bar, the fan, the strip's ground
    // and its first page dot, the bottom bar.
    for (auto [x, y] : {std::pair{160.0, 26.0}, {160.0, 60.0}, {10.0, 367.0}, {300.0, 367.0}, {88.0, 410.5}, {160.0, 450.0},
                        {30.0, 200.0}, {290.0, 200.0}}) {
        // Two pixels a point before, below the status bar.
        const QRgb old = before.pixel(int(x * 2), int((y - 20) * 2));
        const std::array<int, 3> was{qRed(old), qGreen(old), qBlue(old)};
        const QPoint at(int(left + x * scale), int((y - 20) * scale));
        const QRgb now = after.pixel(at);
        EXPECT_TRUE(near(was, {qRed(now), qGreen(now), qBlue(now)}, 40))
            << x << "," << y << ": " << was[0] << " " << was[1] << " " << was[2] << " now " << qRed(now) << " "
            << qGreen(now) << " " << qBlue(now);
    }
    // A click still lands where it is aimed: the toolbar's Settings button opens the settings.
    ASSERT_TRUE(app.tap("Settings"));
    EXPECT_TRUE(app.waitForText("Done", 10, "UIButton"));
    EXPECT_TRUE(app.close());
}

TEST(EndToEndWindow, AMaximisedWindowComesBackMaximisedAndARememberedSizeFitsTheScreen) {
    std::array<int, 2> normal{};
    {
        RunningApp app("window-maximised");
        ASSERT_TRUE(app.start());
        normal = app.display().size(app.window());
        app.display().requestMaximise(app.window(), true);
        ASSERT_TRUE(waitFor(10, [&] { return app.display().isMaximised(app.window()); }));
        ASSERT_TRUE(waitFor(10, [&] { return app.display().size(app.window())[0] > normal[0]; }));
        EXPECT_TRUE(app.close());
        std::ifstream saved(app.home() / "Library" / "Preferences" / "window-size");
        const std::string said{std::istreambuf_iterator<char>(saved), {}};
        EXPECT_EQ(said, std::to_string(normal[0]) + " " + std::to_string(normal[1]) + " maximized\n");
    }
    {
        // Maximised again, and back to the size it had before when no longer.
        RunningApp app("window-maximised");
        ASSERT_TRUE(app.start(false));
        EXPECT_TRUE(waitFor(10, [&] { return app.display().isMaximised(app.window()); })) << "waited for it maximised";
        app.screenshot("window-maximised-again");
        app.display().requestMaximise(app.window(), false);
        EXPECT_TRUE(waitFor(10, [&] { return app.display().size(app.window()) == normal; }))
            << app.display().size(app.window())[0] << " x " << app.display().size(app.window())[1];
        EXPECT_TRUE(app.close());
    }
    {
        // A size remembered on a far larger screen opens fitted into this one (1280 x 1024), in
        // proportion; the window is made no smaller than a point a pixel.
        RunningApp app("window-oversized");
        const fs::path preferences = app.home() / "Library" / "Preferences";
        fs::create_directories(preferences);
        std::ofstream(preferences / "window-size") << "3000 4200\n";
        ASSERT_TRUE(app.start());
        const auto [width, height] = app.display().size(app.window());
        EXPECT_LE(height, 1024);
        EXPECT_LE(width, 1280);
        EXPECT_NEAR(double(width) / height, 3000.0 / 4200, 0.01);
        app.display().requestSize(app.window(), 100, 100);
        EXPECT_TRUE(waitFor(10, [&] { return app.display().size(app.window())[0] < width; }));
        const auto smallest = app.display().size(app.window());
        EXPECT_GE(smallest[0], 320);
        EXPECT_GE(smallest[1], 460);
        EXPECT_TRUE(app.close());
    }
}

// Points a notch of the wheel moves a list.
constexpr double kStep = 40;

// Where each text that a shown label below the top bar says once lies, down the screen.
std::map<std::string, double> labelsAt(const ViewTree& tree) {
    std::map<std::string, double> at;
    std::set<std::string> twice;
    for (const auto& view : tree.views)
        if (view.shown && view.className == "UILabel" && view.y >= 64 && view.texts.size() == 1 && !view.texts[0].empty())
            if (!at.emplace(view.texts[0], view.y).second) twice.insert(view.texts[0]);
    for (const auto& text : twice) at.erase(text);
    return at;
}

// How far down most of the labels that stayed in sight moved from one tree to the other (the
// screen under the settings stays where it is); NaN when none stayed.
double movedBy(const std::map<std::string, double>& before, const std::map<std::string, double>& after) {
    std::map<long, int> moves;
    for (const auto& [text, y] : before)
        if (const auto now = after.find(text); now != after.end()) ++moves[std::lround(now->second - y)];
    if (moves.empty()) return NAN;
    auto most = moves.begin();
    for (auto it = moves.begin(); it != moves.end(); ++it)
        if (it->second > most->second) most = it;
    // Frames are whole points, rounded outwards: a point either way is the same move.
    const double step = std::round(double(most->first) / kStep) * kStep;
    return std::abs(most->first - step) <= 1 ? step : double(most->first);
}

TEST(EndToEndWindow, WheelAndKeysOverTheScreens) {
    RunningApp app("window-keys");
    ASSERT_TRUE(app.start());

    // The settings' table under the wheel.
    ASSERT_TRUE(app.tap("Settings"));
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the settings to slide in";
    const auto top = app.viewTree();
    const auto before = labelsAt(top);
    ASSERT_GT(before.size(), 5u) << top.text;
    // One notch down moves the content up by one step, about three rows, and no further.
    app.wheel(160, 300, -1);
    EXPECT_TRUE(waitFor(5, [&] { return movedBy(before, labelsAt(app.viewTree())) == -kStep; }))
        << "one notch moved the table by " << movedBy(before, labelsAt(app.viewTree())) << "\n" << app.viewTree().text;
    // Nothing runs on: a fling would still be moving the table, and the screen waits for it.
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the table to come to rest";
    EXPECT_EQ(movedBy(before, labelsAt(app.viewTree())), -kStep) << app.viewTree().text;
    app.screenshot("window-settings-wheel");
    // Two more, one at a time, then as many back up: the very same place.
    for (int notches = 2; notches <= 3; ++notches) {
        app.wheel(160, 300, -1);
        EXPECT_TRUE(waitFor(5, [&] { return movedBy(before, labelsAt(app.viewTree())) == -notches * kStep; }))
            << notches << " notches moved the table by " << movedBy(before, labelsAt(app.viewTree())) << "\n"
            << app.viewTree().text;
    }
    app.wheel(160, 300, 3);
    EXPECT_TRUE(waitFor(5, [&] { return labelsAt(app.viewTree()) == before; })) << app.viewTree().text;
    // More up than there is stops at the top, without going past it and springing back.
    app.wheel(160, 300, 2);
    // Nothing changes to wait for: this moment only lets the notches arrive (it proves that nothing
    // moved after them), then the screen is awaited at rest.
    QThread::msleep(static_cast<unsigned long>(deadlineMilliseconds(0.5)));
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the table to come to rest";
    EXPECT_EQ(labelsAt(app.viewTree()), before) << app.viewTree().text;
    // Escape presses its Done.
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Done", "UIButton"); }));

    // Escape closes the guide picker (its Cancel).
    std::optional<DumpedView> pickerButton;
    for (const auto& view : app.viewTree().views)
        if (view.shown && view.className == "UIButton" && view.y > 20 && view.y < 64 && view.x < 60) pickerButton = view;
    ASSERT_TRUE(pickerButton) << app.viewTree().text;
    app.click(pickerButton->midX(), pickerButton->midY());
    ASSERT_TRUE(app.waitForText("Cancel", 10, "UIButton"));
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("Cancel", "UIButton"); })) << app.viewTree().text;

    // Ctrl+Q ends the program as its close button does: palettes saved, status 0.
    const fs::path index = app.home() / "Library" / "Application Support" / "UserPalettes" / "UserPalettes.idx";
    fs::remove(index);
    app.key(kKeyQ, {kControl});
    ASSERT_TRUE(app.process().waitForFinished(30000));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(fs::exists(index));
}

// What the desktop's clipboard holds, read with the clipboard's own tool on the program's display.
std::string clipboard(RunningApp& app) {
    QProcess xclip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(app.displayName()));
    xclip.setProcessEnvironment(environment);
    xclip.start("xclip", {"-selection", "clipboard", "-o"});
    if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0) return "(nothing: " + xclip.readAllStandardError().toStdString() + ")";
    return xclip.readAllStandardOutput().toStdString();
}

TEST(EndToEndWindow, CtrlCCopiesAColoursValueToTheClipboardAndEscapeLeavesItsFullScreen) {
    RunningApp app("window-colour");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(137, 110));
    // The chip's details in the pane.
    const auto chip = app.viewTree().find("", "CLColorView");
    ASSERT_TRUE(chip);
    app.click(chip->midX(), chip->midY());
    ASSERT_TRUE(app.waitForText("HTML", 10, "UILabel"));
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the pane to slide down";
    const auto html = app.viewTree().find("HTML", "UILabel");
    ASSERT_TRUE(html);
    std::optional<DumpedView> value;
    for (const auto& view : app.viewTree().views)
        if (view.shown && view.className == "UILabel" && view.x > html->x + html->width && std::abs(view.midY() - html->midY()) < 2)
            value = view;
    ASSERT_TRUE(value && !value->texts.empty()) << app.viewTree().text;

    app.key(kKeyC, {kControl});
    EXPECT_TRUE(waitFor(5, [&] { return clipboard(app) == value->texts[0]; })) << clipboard(app) << " not " << value->texts[0];

    // The header's chip shows the colour full screen; Escape leaves it.
    std::optional<DumpedView> header;
    for (const auto& view : app.viewTree().views)
        if (view.shown && view.className == "CLColorView" && view.y > html->y - 260 && view.y < html->y) header = view;
    ASSERT_TRUE(header) << app.viewTree().text;
    app.click(header->midX(), header->midY());
    ASSERT_TRUE(waitFor(10, [&] { return app.viewTree().find("", "MVFullScreenColorView").has_value(); })) << app.viewTree().text;
    // It has flipped in.
    app.screenshot("window-full-screen-colour");
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("", "MVFullScreenColorView"); })) << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("HTML", "UILabel"));  // back on the details
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

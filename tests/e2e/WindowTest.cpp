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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

TEST(EndToEndWindow, WheelAndKeysOverTheScreens) {
    RunningApp app("window-keys");
    ASSERT_TRUE(app.start());

    // The settings' table under the wheel.
    ASSERT_TRUE(app.tap("Settings"));
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
    // Where the table's section headers are: unlike its cells, which the table hands to other
    // rows as they leave, each header stays the same view wherever the content goes.
    auto headers = [&] {
        std::vector<double> at;
        for (const auto& view : app.viewTree().views)
            if (view.shown && view.className == "UITableSectionLabel") at.push_back(view.y);
        std::sort(at.begin(), at.end());
        return at;
    };
    QThread::msleep(800);  // the settings have slid in
    const auto before = headers();
    ASSERT_FALSE(before.empty()) << app.viewTree().text;
    app.wheel(160, 300, -2);
    EXPECT_TRUE(waitFor(5, [&] {
        const auto now = headers();
        return now.size() == before.size() && now.front() < before.front() - 5;
    })) << app.viewTree().text;
    app.screenshot("window-settings-wheel");
    // Back up as far as it goes: the very same place.
    app.wheel(160, 300, 20);
    EXPECT_TRUE(waitFor(5, [&] { return headers() == before; })) << app.viewTree().text;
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
    QThread::msleep(800);  // the pane has slid down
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
    app.screenshot("window-full-screen-colour");
    QThread::msleep(800);  // it has flipped in
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("", "MVFullScreenColorView"); })) << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("HTML", "UILabel"));  // back on the details
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

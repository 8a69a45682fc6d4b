// A way back from every screen, end to end: the real program under a window manager, driven with
// the mouse and the keyboard. Each screen reached from the main screen shows a button that leaves
// it, a click on that button lands on it, and Escape leaves it too.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mv::test {
namespace {

constexpr unsigned kEscape = 0xff1b;

// The shown view of a class saying `text` whose middle lies within the shown part of the window
// (a closed panel keeps its screens below it).
std::optional<DumpedView> inSight(const ViewTree& tree, const std::string& text, const std::string& className = {}) {
    for (const auto& view : tree.views)
        if (view.shown && (className.empty() || view.className == className) && view.says(text) &&
            view.midY() > tree.shown.y && view.midY() < tree.shown.y + tree.shown.height)
            return view;
    return std::nullopt;
}
std::optional<DumpedView> visibleButton(const ViewTree& tree, const std::string& text) { return inSight(tree, text, "UIButton"); }

class ColourDetailFromTheStrip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.takeColour(137, 110));
    }
    // A click on the strip's one chip opens its details in the panel.
    bool openDetails() {
        std::optional<DumpedView> chip;
        for (const auto& view : app.viewTree().views)
            if (view.shown && view.className == "CLColorView" && view.midY() > 339 && view.midY() < 436) chip = view;
        if (!chip) return false;
        app.click(chip->midX(), chip->midY());
        // Shown, and the panel has slid down.
        return waitFor(10, [&] { return detailsShown(); }) && app.waitForDrawn();
    }
    // Its values, or its links further down.
    bool detailsShown() {
        const auto tree = app.viewTree();
        return inSight(tree, "HTML", "UILabel") || inSight(tree, "Harmonies", "UILabel");
    }
    bool tagsShown() { return inSight(app.viewTree(), "add new tag", "UILabel").has_value(); }

    RunningApp app{std::string("way-back-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ColourDetailFromTheStrip, ItsDoneShowsOnTopAndLeavesAsEscapeDoes) {
    ASSERT_TRUE(openDetails());
    app.screenshot("way-back-details");
    // The Done of its bar, in sight: a click on its middle closes the panel.
    const auto done = visibleButton(app.viewTree(), "Done");
    ASSERT_TRUE(done) << "waited for a Done in sight\n" << app.viewTree().text;
    app.click(done->midX(), done->midY());
    EXPECT_TRUE(waitFor(10, [&] { return !detailsShown(); })) << "the click on Done left the details open\n"
                                                              << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the panel to slide away";
    ASSERT_TRUE(openDetails());
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !detailsShown(); })) << "Escape left the details open\n" << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

TEST_F(ColourDetailFromTheStrip, TagsAndVoiceMemoHasAWayBackToTheDetailsAndEscape) {
    ASSERT_TRUE(openDetails());
    auto openTags = [&] {
        // Its row lies below the values: the wheel brings it up.
        app.wheel(160, 350, -6);
        if (!waitFor(5, [&] { return inSight(app.viewTree(), "Tags & Voice Memo", "UILabel").has_value(); })) return false;
        // A click on a moving table only stops it.
        if (!app.waitForDrawn() || !app.tap("Tags & Voice Memo", "UILabel")) return false;
        // Shown, and slid in.
        return waitFor(10, [&] { return tagsShown(); }) && app.waitForDrawn();
    };
    ASSERT_TRUE(openTags()) << app.viewTree().text;
    app.screenshot("way-back-tags");
    // The bar's way back, in sight, goes back to the details.
    const auto back = visibleButton(app.viewTree(), "Details");
    ASSERT_TRUE(back) << "waited for a way back in sight\n" << app.viewTree().text;
    app.click(back->midX(), back->midY());
    EXPECT_TRUE(waitFor(10, [&] { return !tagsShown() && detailsShown(); }))
        << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the details to slide back";
    // Escape goes back one screen at a time: the details, then the main screen.
    ASSERT_TRUE(openTags()) << app.viewTree().text;
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !tagsShown() && detailsShown(); }))
        << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the details to slide back";
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !detailsShown(); })) << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

// The chip at the top of the details and their last row both open the colour full screen.
TEST_F(ColourDetailFromTheStrip, TheFullScreenColourShowsItsBackAndEscapeLeaves) {
    ASSERT_TRUE(openDetails());
    auto shownFullScreen = [&] {
        return waitFor(10, [&] { return visibleButton(app.viewTree(), "Back").has_value() && !detailsShown(); }) &&
               app.waitForDrawn();
    };
    // The details' chip lies below their bar: the strip's chips show above it, on the main screen
    // pushed up, and a click there only opens the same details again.
    const auto tree = app.viewTree();
    const auto bar = visibleButton(tree, "Done");
    ASSERT_TRUE(bar) << tree.text;
    std::optional<DumpedView> chip;
    for (const auto& view : tree.views)
        if (!chip && view.shown && view.className == "CLColorView" && view.y >= bar->y + bar->height) chip = view;
    ASSERT_TRUE(chip) << "waited for the details' chip\n" << tree.text;
    const auto colour = app.pointColor(app.screenshot("way-back-details-chip"), chip->midX(), chip->y + chip->height * 0.3);
    app.click(chip->midX(), chip->midY());
    ASSERT_TRUE(shownFullScreen()) << "the click on the details' chip left them shown\n" << app.viewTree().text;
    const QImage picture = app.screenshot("way-back-full-screen");
    // The chip's colour fills the screen.
    const auto filled = app.pointColor(picture, 160, 200);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(filled[i], colour[i], 12) << "channel " << i;
    const auto back = visibleButton(app.viewTree(), "Back");
    ASSERT_TRUE(back);
    // Drawn apart from the colour around it.
    EXPECT_NE(app.pointColor(picture, back->midX(), back->midY()), app.pointColor(picture, 160, 240));
    app.click(back->midX(), back->midY());
    EXPECT_TRUE(waitFor(10, [&] { return detailsShown(); })) << "Back left the full screen shown\n" << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the flip back";

    app.wheel(160, 350, -10);
    ASSERT_TRUE(waitFor(5, [&] { return inSight(app.viewTree(), "Show Full Screen", "UILabel").has_value(); }))
        << app.viewTree().text;
    // A click on a moving table only stops it.
    ASSERT_TRUE(app.waitForDrawn() && app.tap("Show Full Screen", "UILabel"));
    ASSERT_TRUE(shownFullScreen()) << "the click on Show Full Screen left the details shown\n" << app.viewTree().text;
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return detailsShown(); })) << "Escape left the full screen shown\n" << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

// The legal document opens as wide as the window with lines one can read, and a click in it leaves
// the keys with the program: Escape goes back to the settings.
TEST(EndToEndWayBack, TheLegalPageOpensReadableAndEscapeLeavesAfterAClickInIt) {
    RunningApp app("way-back-legal");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("Legal")) << app.viewTree().text;
    ASSERT_TRUE(waitFor(10, [&] { return app.viewTree().find("", "UIWebView").has_value(); })) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the legal page to slide in";
    const auto page = app.viewTree().find("", "UIWebView");
    ASSERT_TRUE(page);
    const QPoint topLeft = app.pixelAt(page->x, page->y), bottomRight = app.pixelAt(page->x + page->width, page->y + page->height);
    const double pixelsPerPoint = double(bottomRight.y() - topLeft.y()) / page->height;
    // The page spans the width, near its top edge.
    QImage picture;
    int white = 0;
    const bool wide = waitFor(10, [&] {
        picture = app.screenshot("way-back-legal");
        white = 0;
        for (int x = topLeft.x(); x < bottomRight.x(); ++x)
            if (picture.pixelColor(x, topLeft.y() + int(4 * pixelsPerPoint)).lightness() > 245) ++white;
        return white > (bottomRight.x() - topLeft.x()) * 95 / 100;
    });
    EXPECT_TRUE(wide) << "waited 10 s for the page across the width; " << white << " of "
                      << bottomRight.x() - topLeft.x() << " pixels across are the page";
    // Its lines of text: runs of rows with ink, measured in points.
    std::vector<double> lines;
    int run = 0;
    for (int y = topLeft.y(); y < bottomRight.y(); ++y) {
        bool ink = false;
        for (int x = topLeft.x(); x < bottomRight.x() && !ink; ++x) ink = picture.pixelColor(x, y).lightness() < 128;
        if (ink) ++run;
        else if (run) lines.push_back(std::exchange(run, 0) / pixelsPerPoint);
    }
    ASSERT_GE(lines.size(), 5u) << "lines of text in the picture";
    std::sort(lines.begin(), lines.end());
    std::printf("way-back-legal: %zu lines, the middle one %.1f points (%.1f pixels) high\n", lines.size(),
                lines[lines.size() / 2], lines[lines.size() / 2] * pixelsPerPoint);
    EXPECT_GE(lines[lines.size() / 2], 4.5) << "the middle line's height in points";

    // A click in the document, then Escape: back to the settings.
    app.click(page->midX(), page->midY());
    app.key(kEscape);
    EXPECT_TRUE(waitFor(10, [&] { return !app.viewTree().find("", "UIWebView"); }))
        << "Escape after a click in the document left it open\n" << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

// The screens the main screen opens from its bars and the palette's actions: each shows a button
// in sight that leaves it, and Escape leaves it too.
TEST(EndToEndWayBack, EveryScreenTheMainScreenOpensHasAWayBackAndEscape) {
    RunningApp app("way-back-screens");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(137, 110));
    // The top bar's right button (the search), found by its place.
    auto search = [&] {
        for (const auto& view : app.viewTree().views)
            if (view.shown && view.className == "UIButton" && view.midY() > 20 && view.midY() < 64 && view.x > 240) {
                app.click(view.midX(), view.midY());
                return true;
            }
        return false;
    };
    auto action = [&](const std::string& title) {
        return [&app, title] {
            // The sheet has slid up before its button is clicked.
            return app.tap("Actions") && app.waitForText(title, 10, "UIButton") && app.waitForDrawn() && app.tap(title);
        };
    };
    struct Screen {
        std::string name;
        std::function<bool()> open;
        std::string marker;  // a text only that screen shows
    };
    const std::vector<Screen> screens = {
        {"search", search, "No Results"},
        {"layout", action("View in Layout"), "Layout"},
        {"palette details", action("Palette Details"), "Palette Details"},
        {"send to another device", action("Send to Other Device"), "   Choose a Device"},
        {"settings", [&] { return app.tap("Settings"); }, "Fan Deck Carousel"},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        auto open = [&] {
            if (!screen.open()) return false;
            // Shown, and slid in.
            return waitFor(10, [&] { return inSight(app.viewTree(), screen.marker).has_value(); }) && app.waitForDrawn();
        };
        auto gone = [&] { return waitFor(10, [&] { return !inSight(app.viewTree(), screen.marker); }); };
        ASSERT_TRUE(open()) << app.viewTree().text;
        app.screenshot("way-back-" + screen.name);
        std::optional<DumpedView> exit;
        for (const char* text : {"Done", "Cancel"})
            if (!exit) exit = visibleButton(app.viewTree(), text);
        ASSERT_TRUE(exit) << "waited for a Done or Cancel in sight\n" << app.viewTree().text;
        app.click(exit->midX(), exit->midY());
        EXPECT_TRUE(gone()) << "its " << exit->texts[0] << " left it open\n" << app.viewTree().text;
        ASSERT_TRUE(app.waitForDrawn()) << "waited for it to slide away";
        ASSERT_TRUE(open()) << app.viewTree().text;
        app.key(kEscape);
        EXPECT_TRUE(gone()) << "Escape left it open\n" << app.viewTree().text;
        ASSERT_TRUE(app.waitForDrawn()) << "waited for it to slide away";
    }
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

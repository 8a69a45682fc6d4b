// Actions that need a service or another program, end to end on a machine without a network, a
// web browser, a file manager or a location service: each says in words, within seconds, that
// it cannot go on, and web views stay inside the program's window.
#include "LoopbackSite.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace mv::test {
namespace {

constexpr unsigned kReturn = 0xff0d;

// The windows the display shows at its top level (with a window manager: the frames), as the
// display server lists them.
int shownTopLevelWindows(RunningApp& app) {
    auto xwininfo = [&](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(app.displayName()));
        process.setProcessEnvironment(environment);
        process.start("xwininfo", arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    int shown = 0;
    const QRegularExpression child(R"(^\s+(0x[0-9a-f]+) )", QRegularExpression::MultilineOption);
    for (auto it = child.globalMatch(xwininfo({"-root", "-children"})); it.hasNext();)
        if (xwininfo({"-id", it.next().captured(1)}).contains("IsViewable")) ++shown;
    return shown;
}

// From the main screen into the Twitter screen, at rest, and a click on its link row; the windows
// shown at the top level before the click, or 0 when a step did not come.
int clickLinkMyTwitterAccount(RunningApp& app) {
    if (!app.openSettingsRow("Twitter") || !app.waitForText("Link my Twitter Account", 10, "UILabel") || !app.waitForDrawn())
        return 0;
    const int windows = shownTopLevelWindows(app);
    return app.tap("Link my Twitter Account", "UILabel") ? windows : 0;
}

// Seconds since `start`.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This machine's network leads nowhere: an interface with a route, and no answer behind it.

TEST(EndToEndNoSilentFailures, LinkingTheMicroBlogAccountSaysWhyItCannot) {
    RunningApp app("failures-twitter");
    ASSERT_TRUE(app.start());
    const int windows = clickLinkMyTwitterAccount(app);
    ASSERT_GT(windows, 0) << app.viewTree().text;
    // Without any network an alert at once; with one that leads nowhere, the link screen's words
    // once its token request (at most 10 s) has failed.
    std::optional<DumpedView> said;
    EXPECT_TRUE(waitFor(15, [&] {
        const ViewTree tree = app.viewTree();
        said = tree.find("Cannot Link Twitter");
        if (!said) said = tree.findStarting("Twitter could not be reached");
        return said.has_value();
    })) << "waited 15 s for words\n" << app.viewTree().text;
    app.screenshot("failures-twitter");
    EXPECT_EQ(shownTopLevelWindows(app), windows);
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, LinkingTheSocialNetworkAccountSaysWhyItCannotWithinSeconds) {
    // The network's sign-in page is asked of a site that never answers.
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    RunningApp app("failures-facebook", {},
                   {{"MYVELTORA_FACEBOOK_DIALOG_URL", site.url()}, {"MYVELTORA_FACEBOOK_GRAPH_URL", site.url()}});
    ASSERT_TRUE(app.start());
    const int windows = shownTopLevelWindows(app);
    // The screen opens the sign-in dialog at once: words in the page's place while it loads.
    ASSERT_TRUE(app.openSettingsRow("Facebook")) << app.viewTree().text;
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.waitForTextStarting("Loading the Facebook page", 5)) << app.viewTree().text;
    app.screenshot("failures-facebook-loading");
    // Then why it cannot go on, within the page's patience.
    EXPECT_TRUE(app.waitForText("Cannot Sign In to Facebook", 20)) << "waited 20 s for words\n" << app.viewTree().text;
    std::printf("failures-facebook: said %.1f s after the row was clicked\n", since(opened));
    EXPECT_TRUE(app.viewTree().findStarting("Facebook could not be reached"));
    app.screenshot("failures-facebook");
    EXPECT_EQ(shownTopLevelWindows(app), windows);
    app.key(kReturn);
    EXPECT_TRUE(app.waitForText("Link my Facebook Account", 10, "UILabel")) << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, TheFeaturedColourPageSaysWhyItIsNotThereWithTryAgain) {
    // The site never answers, so each load lasts the page's ten seconds.
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    RunningApp app("failures-featured", {}, {{"MYVELTORA_FEATURED_URL", site.url()}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("Annuhue")) << app.viewTree().text;
    // Words at once in the page's place, then why it failed.
    EXPECT_TRUE(app.waitForTextStarting("Loading the featured colour", 5)) << app.viewTree().text;
    const auto said = app.waitForTextStarting("The featured colour page could not be loaded.", 20);
    EXPECT_TRUE(said) << "waited 20 s for words\n" << app.viewTree().text;
    const QImage picture = app.screenshot("failures-featured");
    // Its Try Again is drawn: its title's pixels stand out from the white page around it.
    const auto again = app.viewTree().find("Try Again", "UIButton");
    ASSERT_TRUE(again) << app.viewTree().text;
    int marked = 0;
    for (double x = again->x + 4; x < again->x + again->width - 4; x += 1)
        if (app.pointColor(picture, x, again->midY()) != (std::array<int, 3>{255, 255, 255})) ++marked;
    EXPECT_GT(marked, 10) << "Try Again is not drawn";
    // And it tries again.
    app.click(again->midX(), again->midY());
    EXPECT_TRUE(app.waitForTextStarting("Loading the featured colour", 5)) << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, TheFeaturedColourPageShowsWhatTheSiteServesAndTheProgramEndsCleanly) {
    // A page the web view draws (through OpenGL where the display has it): the program ends with
    // status 0 after it, its leak check included.
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    site.record("<html><body style=\"margin:0;background:#33cc33\"><h1>Featured</h1></body></html>");
    RunningApp app("featured-shown", {}, {{"MYVELTORA_FEATURED_URL", site.url()}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("Annuhue")) << app.viewTree().text;
    EXPECT_TRUE(app.waitForTextStarting("Loading the featured colour", 5)) << app.viewTree().text;
    // The words give way to the page once it has loaded.
    EXPECT_TRUE(waitFor(60, [&] { return !app.viewTree().findStarting("Loading the featured colour"); }))
        << "waited 60 s for the page\n" << app.viewTree().text;
    const QImage picture = app.screenshot("featured-shown");
    const auto [red, green, blue] = app.pointColor(picture, 160, 300);
    EXPECT_TRUE(green > 150 && red < 100 && blue < 100) << "the page's green is not drawn: " << red << " " << green << " " << blue;
    ASSERT_FALSE(site.requests().empty());
    EXPECT_TRUE(site.requests().front().starts_with("GET /annuhue ")) << site.requests().front();
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, FaqWithoutAWebBrowserSaysSoWithTheAddress) {
    RunningApp app("failures-faq");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("F.A.Q.")) << app.viewTree().text;
    EXPECT_TRUE(app.waitForText("Cannot Open the F.A.Q.", 20)) << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("Copy Address", "UIButton"));
    app.screenshot("failures-faq");
    app.key(kReturn);
    EXPECT_TRUE(waitFor(5, [&] { return !app.viewTree().find("Cannot Open the F.A.Q."); }));
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, SetLocationWithoutALocationServiceSaysSoWithinSeconds) {
    RunningApp app("failures-location");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.takeColour(137, 110));
    ASSERT_TRUE(app.tap("Actions"));
    ASSERT_TRUE(app.waitForText("Palette Details", 10, "UIButton")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the action sheet to slide up";
    ASSERT_TRUE(app.tap("Palette Details"));
    ASSERT_TRUE(app.waitForText("Tags & Voice Memo", 10, "UILabel")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the palette details to slide in";
    // Its row lies below the place's: the wheel brings it up.
    app.wheel(160, 350, -6);
    ASSERT_TRUE(app.waitForText("Set Location", 10, "UILabel")) << app.viewTree().text;
    ASSERT_TRUE(app.waitForDrawn()) << "waited for the details to come to rest";
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(app.tap("Set Location", "UILabel"));
    const auto said = app.waitForText("Cannot Find Location", 5);
    EXPECT_TRUE(said) << "waited 5 s for words\n" << app.viewTree().text;
    std::printf("failures-location: said %.1f s after the row was clicked\n", since(asked));
    app.screenshot("failures-location");
    app.key(kReturn);
    EXPECT_TRUE(app.waitForText("Set Location", 10, "UILabel")) << "the row is ready again\n" << app.viewTree().text;
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, TheMicroBlogLinkScreenSaysWhyItHasNoPageInsideTheWindow) {
    // The service's host answers nothing (a closed port on this machine).
    RunningApp app("failures-twitter-refused", {}, {{"MYVELTORA_TWITTER_OAUTH_URL", "http://127.0.0.1:9"}});
    ASSERT_TRUE(app.start());
    const int windows = clickLinkMyTwitterAccount(app);
    ASSERT_GT(windows, 0) << app.viewTree().text;
    EXPECT_TRUE(app.waitForTextStarting("Twitter could not be reached", 15)) << "waited for words\n" << app.viewTree().text;
    const QImage picture = app.screenshot("failures-twitter-refused");
    EXPECT_EQ(shownTopLevelWindows(app), windows);
    // Its Cancel is there to see, and leaves.
    const auto cancel = app.viewTree().find("Cancel", "UIButton");
    ASSERT_TRUE(cancel) << app.viewTree().text;
    EXPECT_NE(app.pointColor(picture, cancel->midX(), cancel->midY()), (std::array<int, 3>{255, 255, 255}));
    ASSERT_TRUE(app.tap("Cancel"));
    EXPECT_TRUE(app.waitForText("Link my Twitter Account", 10, "UILabel"));
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

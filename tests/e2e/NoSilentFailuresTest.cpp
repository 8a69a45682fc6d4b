// Actions that need a service or another program, end to end on a machine without a network, a
// web browser, a file manager or a location service: each says in words, within seconds, that
// it cannot go on, and web views stay inside the program's window.
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <array>

#include <optional>
#include <string>

namespace mv::test {
namespace {

constexpr unsigned kReturn = 0xff0d;

// The first shown view with a text that starts with `prefix`, looked for up to `seconds`.
std::optional<DumpedView> waitStarting(RunningApp& app, const std::string& prefix, double seconds) {
    std::optional<DumpedView> found;
    waitFor(seconds, [&] {
        for (const auto& view : app.viewTree().views)
            for (const auto& text : view.texts)
                if (view.shown && text.starts_with(prefix)) {
                    found = view;
                    return true;
                }
        return false;
    });
    return found;
}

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

// From the main screen into a row of the settings.
void openSettingsRow(RunningApp& app, const std::string& row) {
    ASSERT_TRUE(app.tap("Settings"));
    ASSERT_TRUE(app.waitForText("Done", 10, "UIButton"));
    QThread::msleep(800);  // the settings have slid in
    if (!app.viewTree().find(row, "UILabel")) app.wheel(160, 300, -20);
    ASSERT_TRUE(app.waitForText(row, 10, "UILabel")) << app.viewTree().text;
    // Tapped once the table has come to rest: a tap on a moving table only stops it.
    double last = -1;
    ASSERT_TRUE(waitFor(10, [&] {
        const auto label = app.viewTree().find(row, "UILabel");
        const bool still = label && label->y == last;
        last = label ? label->y : -1;
        if (!still) QThread::msleep(300);
        return still;
    })) << app.viewTree().text;
    ASSERT_TRUE(app.tap(row, "UILabel"));
}

// This machine's network leads nowhere: an interface with a route, and no answer behind it.

TEST(EndToEndNoSilentFailures, LinkingTheMicroBlogAccountSaysWhyItCannot) {
    RunningApp app("failures-twitter");
    ASSERT_TRUE(app.start());
    openSettingsRow(app, "Twitter");
    ASSERT_TRUE(app.waitForText("Link my Twitter Account", 10, "UILabel"));
    QThread::msleep(500);
    const int windows = shownTopLevelWindows(app);
    ASSERT_TRUE(app.tap("Link my Twitter Account", "UILabel"));
    // Without any network an alert at once; with one that leads nowhere, the link screen's words
    // once its token request (at most 10 s) has failed.
    std::optional<DumpedView> said;
    EXPECT_TRUE(waitFor(15, [&] {
        said = app.viewTree().find("Cannot Link Twitter");
        if (!said) said = waitStarting(app, "Twitter could not be reached", 0);
        return said.has_value();
    })) << "waited 15 s for words\n" << app.viewTree().text;
    EXPECT_EQ(shownTopLevelWindows(app), windows);
    app.screenshot("failures-twitter");
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, TheFeaturedColourPageSaysWhyItIsNotThere) {
    RunningApp app("failures-featured");
    ASSERT_TRUE(app.start());
    openSettingsRow(app, "Annuhue");
    // Words at once in the page's place, then why it failed.
    EXPECT_TRUE(waitStarting(app, "Loading the featured colour", 3) || waitStarting(app, "The featured colour page", 0))
        << app.viewTree().text;
    // Refused, or no answer within the page's ten seconds.
    const auto said = waitStarting(app, "The featured colour page could not be loaded.", 15);
    EXPECT_TRUE(said) << "waited 15 s for words\n" << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("Try Again", "UIButton"));
    QThread::msleep(500);
    app.screenshot("failures-featured");
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, FaqWithoutAWebBrowserSaysSoWithTheAddress) {
    RunningApp app("failures-faq");
    ASSERT_TRUE(app.start());
    openSettingsRow(app, "F.A.Q.");
    EXPECT_TRUE(app.waitForText("Cannot Open the F.A.Q.", 20)) << app.viewTree().text;
    EXPECT_TRUE(app.viewTree().find("Copy Address", "UIButton"));
    app.screenshot("failures-faq");
    app.key(kReturn);
    EXPECT_TRUE(waitFor(5, [&] { return !app.viewTree().find("Cannot Open the F.A.Q."); }));
    EXPECT_TRUE(app.close());
}

TEST(EndToEndNoSilentFailures, TheMicroBlogLinkScreenSaysWhyItHasNoPageInsideTheWindow) {
    // The service's host answers nothing (a closed port on this machine).
    RunningApp app("failures-twitter-refused", {}, {{"MYVELTORA_TWITTER_OAUTH_URL", "http://127.0.0.1:9"}});
    ASSERT_TRUE(app.start());
    openSettingsRow(app, "Twitter");
    ASSERT_TRUE(app.waitForText("Link my Twitter Account", 10, "UILabel"));
    QThread::msleep(500);
    const int windows = shownTopLevelWindows(app);
    ASSERT_TRUE(app.tap("Link my Twitter Account", "UILabel"));
    EXPECT_TRUE(waitStarting(app, "Twitter could not be reached", 15)) << "waited for words\n" << app.viewTree().text;
    QThread::msleep(800);
    EXPECT_EQ(shownTopLevelWindows(app), windows);
    const QImage picture = app.screenshot("failures-twitter-refused");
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

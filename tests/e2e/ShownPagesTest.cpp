// Screens that show a site's page inside the window, end to end, with the page there: the
// social network's sign-in page takes what is typed into it, its dialog closes on Escape and lets
// the program end when the window is closed over it; Escape leaves the featured-colour page, and
// that screen says in words when the site has no such page.
#include "LoopbackSite.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mv::test {
namespace {

constexpr unsigned kEscape = 0xff1b, kReturn = 0xff0d, kLetterA = 0x61;

// A sign-in page as the network serves one: a form whose first field takes the keys.
constexpr const char kSignInPage[] =
    "<html><head><title>Sign in to the network</title></head><body>"
    "<form method=\"post\" action=\"/login\"><input name=\"email\" autofocus>"
    "<input name=\"pass\" type=\"password\"><button>Log In</button></form></body></html>";

// The program with the network's pages served by `site`, on the Facebook screen, its sign-in
// dialog showing the page; false when a step did not come.
bool showSignInPage(RunningApp& app, LoopbackSite& site) {
    site.record(kSignInPage);
    if (!app.start() || !app.openSettingsRow("Facebook")) return false;
    // The dialog's title is the page's once the page has loaded.
    return app.waitForText("Sign in to the network", 20, "UILabel") && app.waitForDrawn();
}

std::map<std::string, std::string> networkAt(const LoopbackSite& site) {
    return {{"MYVELTORA_FACEBOOK_DIALOG_URL", site.url()}, {"MYVELTORA_FACEBOOK_GRAPH_URL", site.url()}};
}

TEST(EndToEndShownPages, EscapeClosesTheSignInDialogOverItsPage) {
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    RunningApp app("shown-signin-escape", {}, networkAt(site));
    ASSERT_TRUE(showSignInPage(app, site)) << "waited for the sign-in page\n" << app.viewTree().text;
    // Into the page's first field, as a person about to type, and Escape from there.
    app.click(120, 83);
    app.key(kLetterA);
    app.screenshot("shown-signin-page");
    app.key(kEscape);
    // Cancelled: the dialog is gone and the screen offers the link again.
    EXPECT_TRUE(waitFor(10, [&] {
        const ViewTree tree = app.viewTree();
        return !tree.find("Sign in to the network", "UILabel") && tree.find("Link my Facebook Account", "UILabel");
    })) << "Escape left the sign-in dialog open\n" << app.viewTree().text;
    app.screenshot("shown-signin-escaped");
    EXPECT_TRUE(app.close());
}

TEST(EndToEndShownPages, TheProgramEndsWhenTheWindowIsClosedOverTheSignInPage) {
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    RunningApp app("shown-signin-close", {}, networkAt(site));
    ASSERT_TRUE(showSignInPage(app, site)) << "waited for the sign-in page\n" << app.viewTree().text;
    EXPECT_TRUE(app.close()) << "closing the window over the sign-in page did not end the program with status 0";
}

TEST(EndToEndShownPages, TheSignInPageTakesWhatIsTypedIntoIt) {
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    RunningApp app("shown-signin-typed", {}, networkAt(site));
    ASSERT_TRUE(showSignInPage(app, site)) << "waited for the sign-in page\n" << app.viewTree().text;
    // A click into the first field, a letter, and Return sends the form to the site.
    app.click(120, 83);
    app.key(kLetterA);
    app.key(kReturn);
    auto posted = [&] {
        for (const auto& request : site.requests())
            if (request.starts_with("POST /login ")) return request;
        return std::string();
    };
    EXPECT_TRUE(waitFor(10, [&] { return !posted().empty(); })) << "waited 10 s for the form to be sent";
    EXPECT_NE(posted().find("email=a&pass="), std::string::npos) << posted();
    app.screenshot("shown-signin-typed");
    EXPECT_TRUE(app.close());
}

TEST(EndToEndShownPages, EscapeLeavesTheFeaturedColourPageAfterAClickInIt) {
    LoopbackSite site;
    ASSERT_TRUE(site.listening());
    site.record("<html><body><h1>Featured</h1><input name=\"word\" autofocus></body></html>");
    RunningApp app("shown-featured-escape", {}, {{"MYVELTORA_FEATURED_URL", site.url()}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.openSettingsRow("Annuhue")) << app.viewTree().text;
    ASSERT_TRUE(waitFor(30, [&] {
        const ViewTree tree = app.viewTree();
        return !tree.findStarting("Loading the featured colour") && !tree.findStarting("The featured colour page");
    })) << "waited 30 s for the page\n" << app.viewTree().text;
    // The keys the page takes go to it; Escape still leaves the screen.
    app.click(160, 250);
    app.key(kLetterA);
    app.key(kEscape);
    // Back on the settings, whose bar has its Done.
    EXPECT_TRUE(app.waitForText("Done", 10, "UIButton")) << "Escape left the featured colour page open\n"
                                                         << app.viewTree().text;
    app.screenshot("shown-featured-escaped");
    EXPECT_TRUE(app.close());
}

// The site has no page at the featured colour's address: with the site's own page about it, and
// without one (which the engine would fill with its own).
TEST(EndToEndShownPages, TheFeaturedColourPageSaysInWordsThatTheSiteHasNoSuchPage) {
    const struct {
        const char* name;
        std::string page;
        std::string status;
    } cases[] = {
        {"with-page", "<html><body><h1>Not Found</h1><p>No such page here.</p></body></html>", "404 Not Found"},
        {"empty", "", "404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSite site;
        ASSERT_TRUE(site.listening());
        site.record(c.page, c.status);
        RunningApp app(std::string("shown-featured-404-") + c.name, {}, {{"MYVELTORA_FEATURED_URL", site.url()}});
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.openSettingsRow("Annuhue")) << app.viewTree().text;
        const auto said = app.waitForTextStarting("The featured colour page could not be loaded.", 20);
        ASSERT_TRUE(said) << "waited 20 s for words\n" << app.viewTree().text;
        app.screenshot(std::string("shown-featured-404-") + c.name);
        std::string words;
        for (const auto& text : said->texts) words += text;
        EXPECT_EQ(words.find('<'), std::string::npos) << "markup in the words: " << words;
        EXPECT_NE(words.find("not found"), std::string::npos) << "the words do not say the page was not found: " << words;
        EXPECT_TRUE(app.viewTree().find("Try Again", "UIButton")) << app.viewTree().text;
        EXPECT_TRUE(app.close());
    }
}

}  // namespace
}  // namespace mv::test

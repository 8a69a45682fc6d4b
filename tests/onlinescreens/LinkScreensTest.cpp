// The Facebook link screen of the settings against the social-network stand-in over TLS: the
// sign-in dialog over the window when not linked, the account named by the network's "me", and
// unlinking. The session lives in memory only, so no keyring is touched.
#include "ShareScreenFixture.h"

#include "online/facebook/FBLoginDialog.h"
#include "onlinescreens/WEFacebookLoginController.h"
#include "platform/web/WebView.h"

namespace mv {
namespace {

class FacebookLinkScreen : public test::ShareScreen {
protected:
    // The settings presented, with the Facebook row tapped.
    void openFacebookScreen() {
        link = pushFromSettings<WEFacebookLoginController>(0, 1);
        ASSERT_TRUE(link);
    }
    std::string rowText() { return cellAt(*link->tableView(), 0, 0)->textLabel()->text(); }
    std::string header() { return link->titleForHeaderInSection(*link->tableView(), 0); }
    void startStandIn(std::vector<std::string> arguments) {
        certificates.trust();
        for (const auto& argument : certificates.standInArguments()) arguments.push_back(argument);
        facebook = std::make_unique<test::StandIn>("facebook.py", arguments);
        for (const char* variable : {kFacebookRESTURLVariable, kFacebookGraphURLVariable, kFacebookDialogURLVariable})
            setenv(variable, facebook->url().c_str(), 1);
    }

    std::shared_ptr<WEFacebookLoginController> link;
};

TEST_F(FacebookLinkScreen, OpeningWhileNotLinkedShowsTheSignInDialogAndClosingItLeavesTheAccountUnlinked) {
    startStandIn({});
    openFacebookScreen();
    EXPECT_EQ(link->title(), "Facebook");
    auto cell = cellAt(*link->tableView(), 0, 0);
    EXPECT_EQ(cell->textLabel()->text(), "Verifying...");
    EXPECT_TRUE(cell->textLabel()->textColor()->isEqual(*UIColor::lightGrayColor()));
    EXPECT_EQ(header(), "");
    // The dialog over the window, with the network's sign-in page.
    auto dialog = link->fb()->loginDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitFor([&] { return dialog->isShown() && !dialog->webView()->isLoading() &&
                                     dialog->webView()->currentURL().find("/dialog/oauth") != std::string::npos; },
                        30))
        << facebook->problems();
    EXPECT_EQ(dialog->window(), window.get());
    tapView(*dialog->closeButton());
    ASSERT_TRUE(waitFor([&] { return !link->isValidating(); }, 20)) << facebook->problems();
    step(1);
    EXPECT_FALSE(link->fb()->isSessionValid());
    EXPECT_EQ(rowText(), "Link my Facebook Account");
    EXPECT_EQ(header(), "");
}

TEST_F(FacebookLinkScreen, ASignInAsTheScreenOpensThatFailsIsToldOnceAndLinkTellsItsOwn) {
    // The network's sign-in page and "me" are asked of a port nobody listens on.
    for (const char* variable : {kFacebookRESTURLVariable, kFacebookGraphURLVariable, kFacebookDialogURLVariable})
        setenv(variable, "http://127.0.0.1:9", 1);
    openFacebookScreen();
    // The screen signed in by itself: the words are about that sign-in, not a link nobody asked for.
    ASSERT_TRUE(answerAlert("Cannot Sign In to Facebook")) << "waited for the words of the sign-in at opening";
    ASSERT_TRUE(waitFor([&] { return !link->isValidating(); }));
    EXPECT_FALSE(alertTitled("Cannot Link Facebook"));
    EXPECT_EQ(rowText(), "Link my Facebook Account");
    root->dismissModalViewControllerAnimated(false);
    step(1);

    // Opened again, the same failure is not said again.
    openFacebookScreen();
    ASSERT_TRUE(waitFor([&] { return !link->isValidating(); }, 20));
    step(1);
    EXPECT_FALSE(alertTitled("Cannot Sign In to Facebook"));
    EXPECT_FALSE(alertTitled("Cannot Link Facebook"));
    // Link, chosen by the user, says why each time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        tapView(*cellAt(*link->tableView(), 0, 0));
        EXPECT_TRUE(answerAlert("Cannot Link Facebook")) << "waited for the words after Link, attempt " << attempt;
        ASSERT_TRUE(waitFor([&] { return !link->isValidating(); }));
    }
}

TEST_F(FacebookLinkScreen, TheLinkedAccountIsNamedByTheNetworkAndUnlinkingForgetsIt) {
    const struct {
        const char* me;
        const char* header;
    } rows[] = {{"name", "Account: Robin Palette"}, {"notjson", "Account: --"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.me);
        startStandIn({"--me", row.me});
        linkFacebookSession();
        openFacebookScreen();
        ASSERT_TRUE(waitFor([&] { return !link->isValidating(); })) << facebook->problems();
        EXPECT_EQ(rowText(), "Unlink my Facebook Account");
        EXPECT_EQ(header(), row.header);
        tapView(*cellAt(*link->tableView(), 0, 0));
        EXPECT_FALSE(link->fb()->isSessionValid());
        EXPECT_EQ(rowText(), "Link my Facebook Account");
        EXPECT_EQ(header(), "");
        EXPECT_FALSE(link->whoami());
        root->dismissModalViewControllerAnimated(false);
        step(1);
    }
}

}  // namespace
}  // namespace mv

// The screens that use the micro-blog account: the share screen posting to Twitter and the
// Twitter link screen of the settings, against the micro-blog stand-in over TLS and the real
// keyring. These cases hold the micro-blog keyring's lock as well as the web account's.
#include "ShareScreenFixture.h"

#include "online/twitteraccount/SA_OAuthTwitterController.h"
#include "onlinescreens/NavigationBusyState.h"
#include "onlinescreens/WETwitterLoginController.h"

#include <cstdio>

namespace mv {
namespace {

using test::kProblem;

// What the keyring holds for the micro-blog account's service, as the desktop's own tool lists it.
std::string twitterKeyringListing() {
    std::string out;
    FILE* pipe = popen((std::string("secret-tool search --all server ") + SMTwitterKeychainService + " 2>&1").c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) pclose(pipe);
    return out;
}

class TwitterScreens : public test::ShareScreen {
protected:
    void SetUp() override {
        ShareScreen::SetUp();
        SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
    }
    void TearDown() override {
        SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
        ShareScreen::TearDown();
    }
    // The settings presented, with the Twitter row tapped.
    void openTwitterScreen() {
        link = pushFromSettings<WETwitterLoginController>(0, 2);
        ASSERT_TRUE(link);
    }
    std::string rowText() { return cellAt(*link->tableView(), 0, 0)->textLabel()->text(); }
    std::string header() { return link->titleForHeaderInSection(*link->tableView(), 0); }

    std::shared_ptr<WETwitterLoginController> link;
};

TEST_F(TwitterScreens, AFacebookFailureThenATwitterPostEndsInTheAlertWithTheFieldsUsableAgain) {
    certificates.trust();
    serveWebAccount();
    linkFacebook("error190");
    linkTwitter();
    present(false);
    tapView(toggle(1));
    tapView(toggle(2));
    fillIn();
    tapItem(publish());
    ASSERT_TRUE(waitFor([&] { return alertTitled(kProblem) != nullptr; }, 20))
        << facebook->problems() << twitter->problems();
    EXPECT_EQ(alertTitled(kProblem)->message(), "Please try again.");
    // Twitter still posted the palette's name and page.
    EXPECT_EQ(requestsTo(*facebook, "/method/stream.publish"), 1);
    EXPECT_EQ(requestsTo(*twitter, "/1/statuses/update.xml"), 1);
    EXPECT_EQ(twitter->problems(), "");
    EXPECT_FALSE(dismissed());
    EXPECT_EQ(share->title(), "Share");
    EXPECT_EQ(navigation->navigationBar()->viewWithTag(kBusyIndicatorTag), nullptr);
    EXPECT_TRUE(share->interactionEnabled());
    EXPECT_TRUE(publish()->isEnabled());
    EXPECT_TRUE(share->navigationItem()->leftBarButtonItem()->isEnabled());
    EXPECT_TRUE(field(table(), 0)->isEnabled());
    EXPECT_TRUE(toggle(2).isEnabled());
    EXPECT_FALSE(serverRuns());
    EXPECT_TRUE(answerAlert(kProblem));
}

TEST_F(TwitterScreens, TheLinkedAccountIsNamedAndUnlinkingLeavesNothingBehind) {
    certificates.trust();
    linkTwitter();
    openTwitterScreen();
    EXPECT_EQ(link->title(), "Twitter");
    EXPECT_EQ(rowText(), "Unlink my Twitter Account");
    EXPECT_EQ(header(), "Account: alice");
    tapView(*cellAt(*link->tableView(), 0, 0));
    EXPECT_EQ(rowText(), "Link my Twitter Account");
    EXPECT_EQ(header(), "");
    EXPECT_EQ(twitterKeyringListing(), "");
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(SMTwitterUsernameDefaultsKey).isNull());
    EXPECT_FALSE(link->tableView()->indexPathForSelectedRow().has_value());
}

TEST_F(TwitterScreens, LinkingVerifiesOverThePINScreenAndACancelLeavesTheAccountUnlinked) {
    certificates.trust();
    std::vector<std::string> arguments = certificates.standInArguments();
    twitter = std::make_unique<test::StandIn>("twitter.py", arguments);
    setenv(kTwitterOAuthURLVariable, twitter->url().c_str(), 1);
    setenv(kTwitterAPIURLVariable, twitter->url().c_str(), 1);
    openTwitterScreen();
    EXPECT_EQ(rowText(), "Link my Twitter Account");
    tapView(*cellAt(*link->tableView(), 0, 0));
    // Verifying, in grey and not selectable, while the PIN screen is over the settings.
    auto cell = cellAt(*link->tableView(), 0, 0);
    EXPECT_EQ(cell->textLabel()->text(), "Verifying...");
    EXPECT_TRUE(cell->textLabel()->textColor()->isEqual(*UIColor::lightGrayColor()));
    EXPECT_FALSE(link->willSelectRowAtIndexPath(*link->tableView(), IndexPath::indexPathForItem(0, 0)).has_value());
    auto* pin = dynamic_cast<SA_OAuthTwitterController*>(navigation->modalViewController());
    ASSERT_NE(pin, nullptr) << twitter->problems();
    pin->cancel();
    step(1);
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    EXPECT_EQ(rowText(), "Link my Twitter Account");
    EXPECT_EQ(header(), "");
}

}  // namespace
}  // namespace mv

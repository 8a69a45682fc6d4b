// The micro-blog account end to end: the OAuth engine and the PIN screen's real web view against
// the micro-blog stand-in over TLS (a throw-away authority the fixture alone trusts), the access
// token kept in the real keyring, the status update verified by the stand-in, and a second
// process that finds the link again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramOutput.h"
#include "RunLoopSpin.h"
#include "StandIn.h"
#include "UITestSupport.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "online/twitteraccount/SMTwitter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/view/Window.h"

namespace mv {
namespace {

const std::string kPin = "4815162";

// What the keyring holds for the account's service, as the desktop's own tool lists it.
std::string keyringListing() {
    return test::programOutput(std::string("secret-tool search --all server ") + SMTwitterKeychainService +
                               " 2>&1; true");
}

int countPath(test::StandIn& standIn, const std::string& path) {
    int n = 0;
    for (const QJsonObject& record : standIn.records())
        if (record["path"].toString().toStdString().starts_with(path)) ++n;
    return n;
}

class TwitterAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::ensureApplication();
        certificates.trust();
        SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
    }
    void TearDown() override {
        SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
        unsetenv(kTwitterOAuthURLVariable);
        unsetenv(kTwitterAPIURLVariable);
    }

    void startStandIn(std::vector<std::string> arguments = {}) {
        for (const std::string& a : certificates.standInArguments()) arguments.push_back(a);
        standIn = std::make_unique<test::StandIn>("twitter.py", arguments);
        setenv(kTwitterOAuthURLVariable, standIn->url().c_str(), 1);
        setenv(kTwitterAPIURLVariable, standIn->url().c_str(), 1);
        account = SMTwitter::make();
    }

    // Shows a root screen in a window and presents the PIN screen from it.
    void present() {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        outcome.reset();
        account->presentAuthorizationControllerFromViewController(
            root, [this](const std::optional<std::string>& name, bool authorized) { outcome = {name, authorized}; });
    }
    std::shared_ptr<SA_OAuthTwitterController> screen() const {
        return std::dynamic_pointer_cast<SA_OAuthTwitterController>(
            root->modalViewController() ? root->modalViewController()->sharedFromThis() : nullptr);
    }
    // The authorise page has loaded (its first load) and the screen waits for the user.
    void awaitAuthorizePage() {
        ASSERT_TRUE(screen());
        // The web view is shown once its first page has loaded.
        ASSERT_TRUE(spinUntil([&] { return screen()->webView()->alpha() > 0.99f; }, 30)) << standIn->problems();
        spinFor(0.2);
    }
    void click(const std::string& button) {
        screen()->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('" + button +
                                                                   "').click()");
    }
    void awaitOutcome() { ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 30)) << requests(); }
    // The requests the stand-in saw, for failure messages.
    std::string requests() {
        std::string text = standIn->problems();
        for (const QJsonObject& record : standIn->records())
            text += "\n" + record["method"].toString().toStdString() + " " + record["path"].toString().toStdString();
        return text;
    }

    test::TestCertificates certificates;
    std::unique_ptr<test::StandIn> standIn;
    std::shared_ptr<SMTwitter> account;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    std::optional<std::pair<std::optional<std::string>, bool>> outcome;
};

TEST_F(TwitterAccountTest, ThePinOnThePageLinksTheAccountWhichPostsAndSurvivesARestart) {
    for (const char* variant : {"plain", "eight-seven", "end"}) {
        SCOPED_TRACE(variant);
        SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
        startStandIn({"--pin-page", variant});
        present();
        awaitAuthorizePage();
        click("allow-button");
        awaitOutcome();
        EXPECT_EQ(*outcome, std::make_pair(std::optional<std::string>("alice"), true)) << standIn->problems();
        EXPECT_EQ(standIn->problems(), "");
        EXPECT_TRUE(account->isAuthorized());
        EXPECT_EQ(account->whoami(), "alice");
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(SMTwitterUsernameDefaultsKey), "alice");
        // The reply as received, with the verifier it lacked.
        EXPECT_EQ(SFHFKeychainUtils::getPasswordForUsername(std::string("alice"), std::string(SMTwitterKeychainService),
                                                             nullptr),
                  "oauth_token=at-token&oauth_token_secret=at-secret&user_id=7&screen_name=alice&oauth_verifier=" +
                      kPin);
        // The screen goes after a second.
        ASSERT_TRUE(spinUntil([&] { return !root->modalViewController(); }, 5));
    }

    // Linked: presenting answers at once and shows no screen.
    present();
    EXPECT_EQ(outcome, std::make_optional(std::make_pair(std::optional<std::string>("alice"), true)));
    EXPECT_FALSE(root->modalViewController());

    // A status update the stand-in verifies: signed with the access token and its verifier.
    std::optional<std::optional<Error>> posted;
    account->updateStatus(std::string(141, 'x'), [&](const std::optional<Error>& error) { posted = error; });
    ASSERT_TRUE(spinUntil([&] { return posted.has_value(); }, 10));
    EXPECT_FALSE(posted->has_value());
    const QJsonObject update = standIn->records().back();
    EXPECT_EQ(update["path"].toString().toStdString(), "/1/statuses/update.xml");
    EXPECT_EQ(update["body"].toString().toStdString(), "status=" + std::string(140, 'x') + "&source=wqtwitterengine");
    EXPECT_NE(test::recordHeader(update, "Authorization").find("oauth_verifier=\"" + kPin + "\""), std::string::npos);
    EXPECT_EQ(standIn->problems(), "");

    // A new process finds the link in the user defaults and the keyring.
    UserDefaults::standardUserDefaults().synchronize();
    const std::string probe = std::string(std::getenv("MV_BUILD_DIR")) + "/tests/twitter_account_probe";
    EXPECT_EQ(test::programOutput(probe), "authorized alice");

    // Unlinking leaves no item and no stored name, in this process and the next.
    account->clearAuthorization();
    EXPECT_FALSE(account->isAuthorized());
    EXPECT_EQ(keyringListing(), "");
    EXPECT_FALSE(UserDefaults::standardUserDefaults().stringForKey(SMTwitterUsernameDefaultsKey));
    EXPECT_EQ(test::programOutput(probe), "not authorized");
}

TEST_F(TwitterAccountTest, WithoutAPinOnThePageThePromptAsksAndOnlySevenDigitsFromThePasteboardCount) {
    startStandIn({"--pin-page", "six"});
    present();
    awaitAuthorizePage();
    click("allow-button");
    ASSERT_TRUE(spinUntil([&] { return screen()->pinCopyPromptBar() && screen()->pinCopyPromptBar()->superview(); },
                          30));
    spinFor(0.5);  // the slide
    EXPECT_EQ(screen()->pinCopyPromptBar()->frame().origin.y, 44);
    // Drawn under the navigation bar, dark over the white screen (the window's status bar is 20
    // points high).
    const QImage picture = test::renderView(*window);
    EXPECT_LT(test::pixelAt(picture, CGPointMake(4, 20 + 44 + 22)).lightness(), 90);
    EXPECT_GT(test::pixelAt(picture, CGPointMake(4, 20 + 44 + 60)).lightness(), 180);
    auto pasteboard = UIPasteboard::generalPasteboard();
    for (const char* ignored : {"12345678", "123456a", "481516"}) {
        pasteboard->setString(ignored);
        spinFor(0.2);
        EXPECT_FALSE(outcome) << ignored;
    }
    pasteboard->setString(kPin);
    awaitOutcome();
    EXPECT_EQ(*outcome, std::make_pair(std::optional<std::string>("alice"), true));
    EXPECT_EQ(standIn->problems(), "");
}

TEST_F(TwitterAccountTest, CancelFormsAndRepliesWithoutATokenFailAndASecondScreenReusesTheRequestToken) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string button;
    } rows[] = {
        {"the page's cancel form", {}, "cancel-button"},
        {"an access reply without a token", {"--access-reply", "no-token"}, "allow-button"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startStandIn(row.arguments);
        present();
        awaitAuthorizePage();
        click(row.button);
        awaitOutcome();
        EXPECT_EQ(*outcome, std::make_pair(std::optional<std::string>(), false));
        EXPECT_FALSE(account->isAuthorized());
        EXPECT_EQ(keyringListing(), "");
        ASSERT_TRUE(spinUntil([&] { return !root->modalViewController(); }, 5));
    }

    // The Cancel button, tapped: a second screen for the same engine asks no new request token.
    EXPECT_EQ(countPath(*standIn, "/oauth/request_token"), 1);
    present();
    awaitAuthorizePage();
    EXPECT_EQ(countPath(*standIn, "/oauth/request_token"), 1);
    EXPECT_EQ(countPath(*standIn, "/oauth/authorize"), 3);
    test::TouchInjector touches(*window);
    touches.tap(CGPointMake(30, 20 + 22));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 5));
    EXPECT_EQ(*outcome, std::make_pair(std::optional<std::string>(), false));
    ASSERT_TRUE(spinUntil([&] { return !root->modalViewController(); }, 5));

    // After unlinking, the next screen starts again with a new request token.
    account->clearAuthorization();
    present();
    awaitAuthorizePage();
    EXPECT_EQ(countPath(*standIn, "/oauth/request_token"), 2);
}

}  // namespace
}  // namespace mv

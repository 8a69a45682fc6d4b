// `uiprobe scenario social-links --out DIR`: on a fresh data root, against the social-network
// and micro-blog stand-ins the probe starts over TLS (a throw-away authority that only this run
// trusts), the settings' Facebook row opens its screen with the sign-in dialog over the window,
// whose form is submitted; the Twitter row opens the PIN screen over the authorise page, which
// is allowed, and both screens end linked and named. Where the window has no display the engine
// draws unseen: the pictures show the screens around the pages, and the pages' titles are
// printed. Run it under scripts/start-services, which gives the micro-blog account a keyring of
// its own.
#include "OnlineScenarioWalk.h"
#include "OnlineScenarios.h"
#include "ScenarioFixtures.h"
#include "online/facebook/FBLoginDialog.h"
#include "online/facebook/Facebook.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "online/twitter/SA_OAuthTwitterEngine.h"
#include "online/twitter/WQTwitterEngine.h"
#include "online/twitteraccount/SA_OAuthTwitterController.h"
#include "online/twitteraccount/SMTwitter.h"
#include "onlinescreens/WEFacebookLoginController.h"
#include "onlinescreens/WETwitterLoginController.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/web/WebView.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mv {

namespace {

std::string pageTitle(UIWebView& web) { return web.stringByEvaluatingJavaScriptFromString("document.title"); }

}  // namespace

int runSocialLinksScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto home = useFreshDataRoot();
    test::TestCertificates certificates;
    certificates.trust();
    auto facebook = startStandIn("facebook.py", certificates.standInArguments());
    auto twitter = startStandIn("twitter.py", certificates.standInArguments());
    if (!facebook || !twitter) return 1;
    for (const char* variable : {kFacebookRESTURLVariable, kFacebookGraphURLVariable, kFacebookDialogURLVariable})
        setenv(variable, facebook->url().c_str(), 1);
    setenv(kTwitterOAuthURLVariable, twitter->url().c_str(), 1);
    setenv(kTwitterAPIURLVariable, twitter->url().c_str(), 1);
    SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
    Scenario scenario(out);

    const ShownApplication application = showApplication(scenario);
    OnlineWalk walk(scenario, *application.window);
    if (!walk.openSettings(*application.delegate)) return 1;
    UINavigationController& settings = *walk.presented();
    auto* list = dynamic_cast<UITableViewController*>(settings.topViewController());

    // Facebook: the sign-in dialog opens over the window at once.
    walk.tapRow(*list->tableView(), 0, 1);
    auto* facebookScreen = dynamic_cast<WEFacebookLoginController*>(settings.topViewController());
    walk.expect(facebookScreen != nullptr, "the Facebook screen is pushed");
    if (!facebookScreen) return 1;
    auto dialog = facebookScreen->fb()->loginDialog();
    walk.expect(dialog && waitInRealTime([&] {
                    return dialog->isShown() && !dialog->webView()->isLoading() &&
                           dialog->webView()->currentURL().find("/dialog/oauth") != std::string::npos;
                }, 30),
                "the sign-in dialog shows the network's page");
    if (!dialog) return 1;
    scenario.advance(0.5);
    std::printf("facebook dialog page: \"%s\"\n", pageTitle(*dialog->webView()).c_str());
    walk.picture("01-facebook-dialog.png");
    dialog->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('login').submit()");
    walk.expect(waitInRealTime([&] { return !facebookScreen->isValidating(); }, 30), "the sign-in ends");
    scenario.advance(1);
    UITableView& facebookRows = *facebookScreen->tableView();
    walk.expect(walk.cell(facebookRows, 0, 0)->textLabel()->text() == "Unlink my Facebook Account" &&
                    facebookScreen->titleForHeaderInSection(facebookRows, 0) == "Account: Robin Palette",
                "Facebook is linked and named");
    walk.picture("02-facebook-linked.png");
    walk.tapItem(settings.navigationBar()->backButtonItem());

    // Twitter: the PIN screen over the authorise page.
    walk.tapRow(*list->tableView(), 0, 2);
    auto* twitterScreen = dynamic_cast<WETwitterLoginController*>(settings.topViewController());
    walk.expect(twitterScreen != nullptr, "the Twitter screen is pushed");
    if (!twitterScreen) return 1;
    UITableView& twitterRows = *twitterScreen->tableView();
    walk.tapRow(twitterRows, 0, 0);
    auto* pin = dynamic_cast<SA_OAuthTwitterController*>(settings.modalViewController());
    walk.expect(pin && waitInRealTime([&] { return pin->webView()->alpha() > 0.99f; }, 30),
                "the PIN screen shows the authorise page");
    if (!pin) return 1;
    scenario.advance(0.5);
    std::printf("twitter authorise page: \"%s\"\n", pageTitle(*pin->webView()).c_str());
    walk.picture("03-twitter-pin-screen.png");
    pin->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('allow-button').click()");
    walk.expect(waitInRealTime([&] { return !twitterScreen->isValidating(); }, 30), "the PIN is taken");
    scenario.advance(1);
    walk.expect(walk.cell(twitterRows, 0, 0)->textLabel()->text() == "Unlink my Twitter Account" &&
                    twitterScreen->titleForHeaderInSection(twitterRows, 0) == "Account: alice",
                "Twitter is linked and named");
    walk.picture("04-twitter-linked.png");

    SFHFKeychainUtils::deleteService(std::string(SMTwitterKeychainService), nullptr);
    return walk.finish("social-links", home);
}

}  // namespace mv

// `uiprobe scenario account --out DIR`: on a fresh data root, against the web-account stand-in
// the probe starts (its first sign-in refused, then accounts accepted), the settings' "myVELTORA"
// screen is worked with touches: a sign-in that is refused (busy state, then the alert), the New
// Account form creating the account, the signed-in "Sign Out" under "Account: ...", and the sign
// out. The web account keeps its password in the keyring: run it under scripts/start-services,
// which gives it a keyring of its own. A picture of the window is written at each step.
#include "OnlineScenarios.h"

#include "OnlineScenarioWalk.h"
#include "ScenarioFixtures.h"
#include "online/account/SMVeltora.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "onlinescreens/WEVeltoraCreateAccountController.h"
#include "onlinescreens/WEVeltoraLoginController.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mv {

namespace {

constexpr const char* kEmail = "ada@example.org";

}  // namespace

int runAccountScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto home = useFreshDataRoot();
    auto service = startStandIn("webaccount.py", {"--customer-id", "0,42", "--delay", "0.5"});
    if (!service) return 1;
    test::StandIn& webAccount = *service;
    setenv(SMVeltoraURLVariable, webAccount.url("/webservices/webtools.asmx").c_str(), 1);
    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    Scenario scenario(out);

    const ShownApplication application = showApplication(scenario);
    OnlineWalk walk(scenario, *application.window);
    if (!walk.openSettings(*application.delegate)) return 1;
    auto* settingsTable = dynamic_cast<UITableViewController*>(walk.presented()->topViewController());
    walk.tapRow(*settingsTable->tableView(), 0, 0);
    auto* login = dynamic_cast<WEVeltoraLoginController*>(walk.presented()->topViewController());
    walk.expect(login != nullptr, "the myVELTORA screen is pushed");
    if (!login) return 1;
    UITableView& table = *login->tableView();
    walk.picture("01-sign-in.png");

    walk.typeInto(table, 0, kEmail);
    walk.typeInto(table, 1, "not the password");
    walk.expect(login->navigationItem()->rightBarButtonItem()->isEnabled(), "Save is enabled");
    walk.picture("02-filled-in.png");
    walk.tapItem(login->navigationItem()->rightBarButtonItem());
    walk.expect(login->title() == "      Verifying...", "the request in progress is shown");
    walk.picture("03-verifying.png");
    const char* refused = "Your myVELTORA sign in was unsuccessful.";
    walk.expect(waitInRealTime([&] { return walk.alertTitled(refused) != nullptr; }, 20), "the refusal is told");
    scenario.advance(0.5);
    walk.picture("04-sign-in-refused.png");
    walk.answerAlert(refused);

    walk.tapRow(table, 1, 0);
    auto* formStack = dynamic_cast<UINavigationController*>(walk.presented()->modalViewController());
    auto* form = formStack ? dynamic_cast<WEVeltoraCreateAccountController*>(formStack->topViewController()) : nullptr;
    walk.expect(form != nullptr, "the New Account form is shown");
    if (!form) return 1;
    walk.picture("05-new-account.png");
    walk.typeInto(*form->tableView(), 0, kEmail);
    walk.typeInto(*form->tableView(), 1, "a good password");
    walk.picture("06-new-account-filled-in.png");
    walk.tapItem(form->navigationItem()->rightBarButtonItem());
    walk.picture("07-creating-user.png");
    walk.expect(waitInRealTime([&] { return walk.presented()->modalViewController() == nullptr; }, 20),
                "the form closes once the account exists");
    scenario.advance(1);
    walk.expect(SMVeltora::veltora().isLoggedIn(), "the account is signed in");
    walk.expect(walk.cell(table, 0, 0)->textLabel()->text() == "Sign Out", "\"Sign Out\" is offered");
    walk.expect(login->titleForHeaderInSection(table, 0) == std::string("Account: ") + kEmail, "the account is named");
    walk.picture("08-signed-in.png");

    walk.tapRow(table, 0, 0);
    walk.expect(!SMVeltora::veltora().isLoggedIn() && table.numberOfSections() == 2, "signed out again");
    walk.picture("09-signed-out.png");

    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    return walk.finish("account", home);
}

}  // namespace mv

// `uiprobe scenario account --out DIR`: on a fresh data root, against the web-account stand-in
// the probe starts (its first sign-in refused, then accounts accepted), the settings' "myVELTORA"
// screen is worked with touches: a sign-in that is refused (busy state, then the alert), the New
// Account form creating the account, the signed-in "Sign Out" under "Account: ...", and the sign
// out. The web account keeps its password in the keyring: run it under scripts/start-services,
// which gives it a keyring of its own. A picture of the window is written at each step.
#include "AccountScenario.h"

#include "ScenarioFixtures.h"
#include "ScenarioSteps.h"
#include "StandIn.h"
#include "app/myVELTORAAppDelegate.h"
#include "online/account/SMVeltora.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "online/screens/WEVeltoraCreateAccountController.h"
#include "online/screens/WEVeltoraLoginController.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/UIEditableTableViewCell.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace mv {

namespace {

constexpr const char* kEmail = "ada@example.org";

class AccountWalk : public ScenarioWalk {
public:
    using ScenarioWalk::ScenarioWalk;

    UINavigationController* settings() const {
        auto* root = window_.rootViewController().get();
        return root ? dynamic_cast<UINavigationController*>(root->modalViewController()) : nullptr;
    }
    std::shared_ptr<UITableViewCell> cell(UITableView& table, int64_t section, int64_t row) {
        const IndexPath path = IndexPath::indexPathForItem(row, section);
        table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        scenario_.advance(0.05);
        return table.cellForRowAtIndexPath(path);
    }
    void tapRow(UITableView& table, int64_t section, int64_t row) {
        if (auto shown = cell(table, section, row)) tapView(*shown);
        else expect(false, "the row is shown");
    }
    // Taps the field of a credential row and types into it.
    void typeInto(UITableView& table, int64_t row, const std::string& text) {
        auto shown = std::dynamic_pointer_cast<UIEditableTableViewCell>(cell(table, 0, row));
        if (!shown) return expect(false, "the credential row is shown");
        tapView(*shown->valueField());
        shown->valueField()->insertText(text);
        scenario_.advance(0.1);
    }
    UIAlertView* alertTitled(const std::string& title) {
        for (auto& panel : AlertPanel::visiblePanels())
            if (panel->title() == title) return dynamic_cast<UIAlertView*>(panel.get());
        return nullptr;
    }
    void answerAlert(const std::string& title) {
        if (UIAlertView* alert = alertTitled(title)) tapView(*alert->buttonAtIndex(0));
        else expect(false, title.c_str());
    }
};

}  // namespace

int runAccountScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const auto home = useFreshDataRoot();
    // The stand-ins live in the source tree; MV_SOURCE_DIR names another one.
    setenv("MV_SOURCE_DIR", MV_PROJECT_SOURCE_DIR, 0);
    std::unique_ptr<test::StandIn> service;
    try {
        service = std::make_unique<test::StandIn>("webaccount.py",
                                                  std::vector<std::string>{"--customer-id", "0,42", "--delay", "0.5"});
    } catch (const std::exception& error) {
        std::printf("the web-account stand-in did not start: %s\n", error.what());
        return 1;
    }
    test::StandIn& webAccount = *service;
    setenv(SMVeltoraURLVariable, webAccount.url("/webservices/webtools.asmx").c_str(), 1);
    SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    Scenario scenario(out);

    auto delegate = std::make_shared<myVELTORAAppDelegate>();
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(delegate->revealController());
    window->makeKeyAndVisible();
    scenario.advance(0.5);
    AccountWalk walk(scenario, *window);
    const auto& items = delegate->userPalettesViewController()->toolbarItems();
    if (!items.empty()) walk.tapItem(items[0]);
    walk.expect(walk.settings() != nullptr, "the settings are shown");
    if (!walk.settings()) return 1;
    auto* settingsTable = dynamic_cast<UITableViewController*>(walk.settings()->topViewController());
    walk.tapRow(*settingsTable->tableView(), 0, 0);
    auto* login = dynamic_cast<WEVeltoraLoginController*>(walk.settings()->topViewController());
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
    auto* formStack = dynamic_cast<UINavigationController*>(walk.settings()->modalViewController());
    auto* form = formStack ? dynamic_cast<WEVeltoraCreateAccountController*>(formStack->topViewController()) : nullptr;
    walk.expect(form != nullptr, "the New Account form is shown");
    if (!form) return 1;
    walk.picture("05-new-account.png");
    walk.typeInto(*form->tableView(), 0, kEmail);
    walk.typeInto(*form->tableView(), 1, "a good password");
    walk.picture("06-new-account-filled-in.png");
    walk.tapItem(form->navigationItem()->rightBarButtonItem());
    walk.picture("07-creating-user.png");
    walk.expect(waitInRealTime([&] { return walk.settings()->modalViewController() == nullptr; }, 20),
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
    std::printf("account: %s\n", walk.ok() ? "every step as expected" : "a step went wrong");
    std::filesystem::remove_all(home, ec);
    return walk.ok() ? 0 : 1;
}

}  // namespace mv

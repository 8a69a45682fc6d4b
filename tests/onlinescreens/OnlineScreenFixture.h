#pragma once
// The online-service screens in the real root tree of a window, worked with real touches and
// typed keys on the stepped clock, against the loopback stand-ins of tests/online/standins and
// the real keyring. Requests run in real time while the clock stands.
#include "RootTreeTest.h"
#include "RunLoopSpin.h"
#include "StandIn.h"

#include "online/account/SMVeltora.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/text/TextField.h"
#include "settings/MVSettingsViewController.h"
#include "shell/UIEditableTableViewCell.h"

#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv::test {

class OnlineScreenTest : public RootTreeTest {
protected:
    void SetUp() override {
        RootTreeTest::SetUp();
        SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    }
    void TearDown() override {
        RootTreeTest::TearDown();
        SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
    }

    // Starts the web-account stand-in with the knobs and points the client at it.
    StandIn& serveWebAccount(const std::vector<std::string>& knobs = {}) {
        webAccount = std::make_unique<StandIn>("webaccount.py", knobs);
        setenv(SMVeltoraURLVariable, webAccount->url("/webservices/webtools.asmx").c_str(), 1);
        return *webAccount;
    }

    // Runs the loop in real time (the clock stands) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, double seconds = 10) { return spinUntil(condition, seconds); }

    // The field of a credential row.
    UITextField* field(UITableView& table, int64_t row, int64_t section = 0) {
        auto cell = std::dynamic_pointer_cast<UIEditableTableViewCell>(cellAt(table, section, row));
        return cell ? cell->valueField().get() : nullptr;
    }
    void type(const std::string& text) {
        for (char c : text) QTest::keyClick(window->hostWindow(), c);
        turn();
    }
    void pressReturn() {
        QTest::keyClick(window->hostWindow(), Qt::Key_Return);
        turn();
    }
    // Waits for the alert and answers its only button.
    bool answerAlert(const std::string& title) {
        if (!waitFor([&] { return alertTitled(title) != nullptr; })) return false;
        tapView(*alertTitled(title)->buttonAtIndex(0));
        return alertTitled(title) == nullptr;
    }
    // The settings presented as the palette strip presents them, with a row tapped: the screen
    // that row pushed, as T (null when it is something else).
    template <class T>
    std::shared_ptr<T> pushFromSettings(int64_t section, int64_t row) {
        auto settings = std::make_shared<MVSettingsViewController>();
        navigation = std::make_shared<UINavigationController>(settings);
        root->presentModalViewController(navigation, true);
        step(1);
        tapRow(*settings->tableView(), section, row);
        return std::dynamic_pointer_cast<T>(navigation->viewControllers().back());
    }

    // The stack the root presents: the settings or the share screen.
    std::shared_ptr<UINavigationController> navigation;
    std::unique_ptr<StandIn> webAccount;
};

}  // namespace mv::test

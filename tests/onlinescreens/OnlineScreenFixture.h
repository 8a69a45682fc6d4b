#pragma once
// The online-service screens in the real root tree of a window, worked with real touches and
// typed keys on the stepped clock, against the loopback stand-ins of tests/online/standins and
// the real keyring. Requests run in real time while the clock stands.
#include "RunLoopSpin.h"
#include "StandIn.h"
#include "UITestSupport.h"

#include "devicelink/MVServer.h"
#include "online/account/SMVeltora.h"
#include "online/keychain/SFHFKeychainUtils.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/text/TextField.h"
#include "shell/MVInsertController.h"
#include "shell/UIEditableTableViewCell.h"
#include "shell/UIRevealController.h"
#include "shell/settings/MVSettingsViewController.h"

#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv::test {

class OnlineScreenTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
        content = std::make_shared<UIViewController>();
        insert = std::make_shared<MVInsertController>();
        insert->setViewController(content);
        root = std::make_shared<UIRevealController>(insert);
        window = std::make_shared<UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        server = std::make_shared<MVServer>(std::vector<std::string>{"device2device"});
        MVServer::setMainServer(server);
        server->run();
        step(0.5);
    }
    void TearDown() override {
        for (auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(-1, false);
        step(1);
        server->stop();
        MVServer::setMainServer(nullptr);
        SFHFKeychainUtils::deleteService(SMVeltoraKeychainService, nullptr);
        UITest::TearDown();
    }

    // Starts the web-account stand-in with the knobs and points the client at it.
    StandIn& serveWebAccount(const std::vector<std::string>& knobs = {}) {
        webAccount = std::make_unique<StandIn>("webaccount.py", knobs);
        setenv(SMVeltoraURLVariable, webAccount->url("/webservices/webtools.asmx").c_str(), 1);
        return *webAccount;
    }

    // Runs the loop in real time (the clock stands) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, double seconds = 10) { return spinUntil(condition, seconds); }

    void tapAt(CGPoint point) {
        TouchInjector fingers(*window);
        fingers.down(point);
        step(0.2);  // past the table's hold of content touches
        fingers.up(point);
        step(0.6);  // pushes, pops, presentations and row animations end
    }
    CGRect frameInWindow(UIView& view) { return view.convertRectToView(view.bounds(), window.get()); }
    void tapView(UIView& view) {
        const CGRect frame = frameInWindow(view);
        tapAt(CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    }
    void tapItem(const std::shared_ptr<UIBarButtonItem>& item) {
        ASSERT_TRUE(item && item->view());
        tapView(*item->view());
    }
    std::shared_ptr<UITableViewCell> cellAt(UITableView& table, int64_t section, int64_t row) {
        const IndexPath path = IndexPath::indexPathForItem(row, section);
        table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        turn();
        return table.cellForRowAtIndexPath(path);
    }
    void tapRow(UITableView& table, int64_t section, int64_t row) {
        auto cell = cellAt(table, section, row);
        ASSERT_TRUE(cell) << section << "/" << row;
        tapView(*cell);
    }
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
    UIAlertView* alertTitled(const std::string& title) const {
        for (auto& panel : AlertPanel::visiblePanels())
            if (panel->title() == title) return dynamic_cast<UIAlertView*>(panel.get());
        return nullptr;
    }
    // Waits for the alert and answers its only button.
    bool answerAlert(const std::string& title) {
        if (!waitFor([&] { return alertTitled(title) != nullptr; })) return false;
        tapView(*alertTitled(title)->buttonAtIndex(0));
        return alertTitled(title) == nullptr;
    }
    bool serverRuns() const { return server->serverSocket() != nullptr; }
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

    std::shared_ptr<UIViewController> content;
    std::shared_ptr<MVInsertController> insert;
    std::shared_ptr<UIRevealController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MVServer> server;
    // The stack the root presents: the settings or the share screen.
    std::shared_ptr<UINavigationController> navigation;
    std::unique_ptr<StandIn> webAccount;
};

}  // namespace mv::test

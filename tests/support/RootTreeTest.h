#pragma once
// Screens tested where the application shows them: a window whose root is the reveal container
// around the insert container (an empty content controller in it), with a running device-link
// main server, on the stepped clock; touches go through the window. Header-only, for tests that
// link the shell.
#include "UITestSupport.h"

#include "devicelink/MVServer.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/scroll/TableView.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/MVInsertController.h"
#include "shell/UIRevealController.h"

#include <memory>
#include <string>
#include <vector>

namespace mv::test {

class RootTreeTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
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
        UITest::TearDown();
    }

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
    // The row scrolled on screen.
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
    UIAlertView* alertTitled(const std::string& title) const {
        for (auto& panel : AlertPanel::visiblePanels())
            if (panel->title() == title) return dynamic_cast<UIAlertView*>(panel.get());
        return nullptr;
    }
    bool serverRuns() const { return server->serverSocket() != nullptr; }

    std::shared_ptr<UIViewController> content;
    std::shared_ptr<MVInsertController> insert;
    std::shared_ptr<UIRevealController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MVServer> server;
};

}  // namespace mv::test

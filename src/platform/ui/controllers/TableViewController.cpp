/*
 * Ties a table to its controller: loadView makes one and hands it to setTableView, which wires it
 * up and makes it the controller's view. loaded_ records whether the current table has been
 * filled, which viewWillAppear does on the first appearance.
 */
#include "platform/ui/controllers/TableViewController.h"

#include "platform/ui/view/Screen.h"

namespace mv {

const std::shared_ptr<UITableView>& UITableViewController::tableView() {
    // Called only for its effect of loading the view, which sets tableView_.
    view();
    return tableView_;
}

// The table must not be null, and a shared_ptr must already own the controller.
void UITableViewController::setTableView(std::shared_ptr<UITableView> tableView) {
    tableView_ = std::move(tableView);
    auto self = std::static_pointer_cast<UITableViewController>(sharedFromThis());
    tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    // A replacement table starts unfilled, so the next viewWillAppear reloads it.
    loaded_ = false;
    setView(tableView_);
}

void UITableViewController::loadView() {
    auto table = std::make_shared<UITableView>(UIScreen::mainScreen().applicationFrame(), style_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setTableView(std::move(table));
}

void UITableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const auto& table = tableView();
    if (!loaded_) {
        loaded_ = true;
        table->reloadData();
    } else if (auto selected = table->indexPathForSelectedRow(); selected && clearsSelectionOnViewWillAppear_) {
        table->deselectRowAtIndexPath(*selected, animated);
    }
}

void UITableViewController::setEditing(bool editing, bool animated) {
    UIViewController::setEditing(editing, animated);
    // Going through tableView() loads the view if needed.
    tableView()->setEditing(editing, animated);
}

}  // namespace mv

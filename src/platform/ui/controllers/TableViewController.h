#pragma once
// A controller whose view is a table, filling the screen's application frame, with the
// controller as its data source and delegate. The table loads its rows when it first appears;
// editing (the edit button's too) reaches the table.
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/scroll/TableView.h"

namespace mv {

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit UITableViewController(UITableViewStyle style = UITableViewStyle::Plain) : style_(style) {}

    // Loads the view.
    const std::shared_ptr<UITableView>& tableView();
    void setTableView(std::shared_ptr<UITableView> tableView);
    // Whether the selected row is deselected each time the table appears (YES by default).
    bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
    void setClearsSelectionOnViewWillAppear(bool on) { clearsSelectionOnViewWillAppear_ = on; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // No rows until a subclass says otherwise.
    int64_t numberOfRowsInSection(UITableView&, int64_t) override { return 0; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, IndexPath) override { return nullptr; }

private:
    UITableViewStyle style_;
    std::shared_ptr<UITableView> tableView_;
    bool clearsSelectionOnViewWillAppear_ = true;
    bool loaded_ = false;
};

}  // namespace mv

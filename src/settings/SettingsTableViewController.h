#pragma once
// What the settings screens share: a grouped table whose section footers (several lines of
// explanation and an address) wrap over as many lines as they need, in the table's footer style.
#include "platform/ui/controllers/TableViewController.h"

#include <string>

namespace mv {

class SettingsTableViewController : public UITableViewController {
public:
    SettingsTableViewController() : UITableViewController(UITableViewStyle::Grouped) {}

    // From titleForFooterInSection; the table takes the view's height.
    std::shared_ptr<UIView> viewForFooterInSection(UITableView& tableView, int64_t section) override;
};

}  // namespace mv

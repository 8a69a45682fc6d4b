#pragma once
// "CMYK": where the CMYK values of guide colours come from, the values printed in the guides
// ("Default") or one of the sets the desktop program sent; received sets can be deleted. Every
// row reads the shared CMYK store afresh.
#include "platform/ui/controllers/TableViewController.h"

#include <optional>
#include <string>

namespace mv {

class MVSettingsCMYKViewController : public UITableViewController {
public:
    MVSettingsCMYKViewController();

    void viewDidLoad() override;

    int64_t numberOfSectionsInTableView(UITableView&) override { return 2; }
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    std::string titleForHeaderInSection(UITableView& tableView, int64_t section) override;
    std::string titleForFooterInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

private:
    // The row of the current source: its set's row, or "Default" when no set is current.
    static IndexPath checkedIndexPath();
};

}  // namespace mv

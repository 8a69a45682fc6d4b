#pragma once
// The common shape of the harmony and cross-reference screens: one colour, rows of 80 points
// that each show a title beside a strip of guide chips, no row selection, the colour screens'
// footer, and a chip tap that opens the tapped colour full screen.
#include "browsing/CLColorListViewCell.h"
#include "colormodel/CLColor.h"
#include "platform/ui/controllers/TableViewController.h"

#include <memory>
#include <string>

namespace mv {

class MVColorChipRowsViewController : public UITableViewController {
public:
    const CLColorRef& color() const { return color_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath path) override;
    std::string titleForFooterInSection(UITableView&, int64_t section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView&, IndexPath) override { return std::nullopt; }

protected:
    MVColorChipRowsViewController(std::string title, int titleLines);
    virtual size_t numberOfChipRows() = 0;
    virtual std::string chipRowTitle(size_t row) = 0;
    virtual CLColorList chipRowColors(size_t row) = 0;
    void touchUpInColorView(UIResponder* chip);

    CLColorRef color_;

private:
    int titleLines_;
};

}  // namespace mv

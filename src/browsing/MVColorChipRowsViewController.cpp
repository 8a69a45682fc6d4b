/*
 * A table of colour chip rows in which a tapped chip opens full screen. The content comes from
 * numberOfChipRows(), chipRowTitle() and chipRowColors(), asked for as the table needs its rows. A
 * tap travels from the cell's action to touchUpInColorView(), which passes the chip's colour on to
 * showColorFullScreen().
 */
#include "browsing/MVColorChipRowsViewController.h"

#include "browsing/FullScreenColor.h"
#include "browsing/MVColorDetailViewController.h"
#include "browsing/UIContentTouchesTableView.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Screen.h"

namespace mv {

MVColorChipRowsViewController::MVColorChipRowsViewController(std::string title, int titleLines)
    : UITableViewController(UITableViewStyle::Plain), titleLines_(titleLines) {
    setTitle(std::move(title));
}

void MVColorChipRowsViewController::loadView() {
    // Chips in the rows keep their touches while they are dragged.
    auto table = std::make_shared<UIContentTouchesTableView>(UIScreen::mainScreen().applicationFrame(), UITableViewStyle::Plain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setTableView(std::move(table));
}

void MVColorChipRowsViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    tableView()->setRowHeight(80);
}

void MVColorChipRowsViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    // Brings the bar back in case the screen shown before had hidden it.
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

int64_t MVColorChipRowsViewController::numberOfRowsInSection(UITableView&, int64_t) { return int64_t(numberOfChipRows()); }

std::string MVColorChipRowsViewController::titleForFooterInSection(UITableView&, int64_t) { return kColorScreensFooter; }

std::shared_ptr<UITableViewCell> MVColorChipRowsViewController::cellForRowAtIndexPath(UITableView& table, IndexPath path) {
    // A null result, from an empty reuse queue or a cell of another type, leads to a new cell.
    auto cell = std::dynamic_pointer_cast<CLColorListViewCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) {
        cell = std::make_shared<CLColorListViewCell>(UITableViewCellStyle::Value1, "Cell");
        cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(12));
        cell->textLabel()->setNumberOfLines(titleLines_);
        // Taps are meant for the chips, so the row itself shows no highlight.
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        // The table keeps the cells and the controller keeps the table, so a strong capture in the
        // action would form a cycle.
        std::weak_ptr<UIViewController> weak = sharedFromThis();
        // Set once per cell and still right after reuse, because it is handed the tapped chip and
        // remembers no row.
        cell->action = UITargetAction(sharedFromThis(), "_touchUpInColorView:", [weak](UIResponder* chip, UIEvent*) {
            if (auto self = std::static_pointer_cast<MVColorChipRowsViewController>(weak.lock())) self->touchUpInColorView(chip);
        });
    }
    const size_t row = size_t(path.row());
    // Title and colours are replaced on every call, since a reused cell holds another row's.
    cell->textLabel()->setText(chipRowTitle(row));
    cell->setColors(chipRowColors(row));
    return cell;
}

void MVColorChipRowsViewController::touchUpInColorView(UIResponder* sender) {
    auto* chip = dynamic_cast<CLColorView*>(sender);
    // A sender that is no chip, or a chip without a colour, is ignored. isViewLoaded() is asked
    // first because view() would otherwise load the view just to find its window.
    if (chip && chip->color() && isViewLoaded()) showColorFullScreen(chip->color(), *view());
}

}  // namespace mv

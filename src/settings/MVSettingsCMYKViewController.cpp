/*
 * Fills a grouped table from the shared CMYK store: section 0 holds the "Default" row, section 1
 * one row per stored set. Taps and deletions go straight back to the store, and this class keeps
 * no copy of the list between calls. An empty list still takes up one row, a placeholder, so
 * counting, drawing, editing, selecting and deleting must agree on how they treat that row. The
 * checkmark is worked out from the store's current set, which makes the order of reading and
 * writing the store matter when it moves.
 */
#include "settings/MVSettingsCMYKViewController.h"

#include "colormodel/cmyk/CMYKController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "settings/SettingsTexts.h"

#include <algorithm>

namespace mv {

namespace {

std::shared_ptr<CMYKController> store() { return CMYKController::sharedCMYKController(); }

// Changes only a cell the table can hand out now. For a row without one nothing happens, and
// cellForRowAtIndexPath sets its checkmark when the row is next built.
void setChecked(UITableView& tableView, IndexPath indexPath, bool checked) {
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(checked ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None);
}

}  // namespace

MVSettingsCMYKViewController::MVSettingsCMYKViewController() : UITableViewController(UITableViewStyle::Grouped) {
    setTitle("CMYK");
}

void MVSettingsCMYKViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(editButtonItem());
}

// With sets A, B, C and B current, the result is row 1 of section 1; with no current set it is the
// "Default" row.
IndexPath MVSettingsCMYKViewController::checkedIndexPath() {
    const auto current = store()->currentCMYK();
    const auto sets = store()->allCMYKs();
    if (!current) return IndexPath::indexPathForItem(0, 0);
    const auto at = std::find(sets.begin(), sets.end(), *current);
    // A current set missing from the list has no row: the index past the rows finds no cell.
    return IndexPath::indexPathForItem(at - sets.begin(), 1);
}

int64_t MVSettingsCMYKViewController::numberOfRowsInSection(UITableView&, int64_t section) {
    if (section == 0) return 1;
    // At least one row, for the placeholder: 0 sets give 1 row, 3 sets give 3.
    if (section == 1) return std::max<int64_t>(1, int64_t(store()->allCMYKs().size()));
    return 0;
}

std::string MVSettingsCMYKViewController::titleForHeaderInSection(UITableView&, int64_t section) {
    return section == 1 ? "Rovudis" : "";
}

std::string MVSettingsCMYKViewController::titleForFooterInSection(UITableView&, int64_t section) {
    if (section == 0) return "CMYK values printed in the appropriate VELTORA CALDRIX Guide will be used.";
    if (section != 1) return {};
    return std::string("\nVELTORA Trevasse can send CMYK values based on ICC profiles for your output device "
                       "directly to myVELTORA.\n\n") +
           kDesktopProgramAddress + "\n";
}

std::shared_ptr<UITableViewCell> MVSettingsCMYKViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                     IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
    const auto sets = store()->allCMYKs();
    const auto current = store()->currentCMYK();
    // Must be known before the list is indexed: with no sets, row 0 of section 1 exists in the
    // table but not in the list.
    const bool placeholder = indexPath.section == 1 && sets.empty();
    bool checked = false;
    if (indexPath.section == 0) {
        cell->textLabel()->setText("Default");
        checked = !current;
    } else if (placeholder) {
        cell->textLabel()->setText("No Shared Rovudis");
    } else {
        const std::string& name = sets[size_t(indexPath.row())];
        cell->textLabel()->setText(name);
        // An empty current never equals a name, so no set is checked while "Default" is.
        checked = current == name;
    }
    // Written for each row, checked or not, because a reused cell brings the marks of the row it
    // showed before.
    cell->setAccessoryType(checked ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None);
    cell->setSelectionStyle(placeholder ? UITableViewCellSelectionStyle::None : UITableViewCellSelectionStyle::Blue);
    return cell;
}

bool MVSettingsCMYKViewController::canEditRowAtIndexPath(UITableView&, IndexPath indexPath) {
    return indexPath.section == 1 && !store()->allCMYKs().empty();
}

UITableViewCellEditingStyle MVSettingsCMYKViewController::editingStyleForRowAtIndexPath(UITableView&,
                                                                                       IndexPath indexPath) {
    return indexPath.section == 1 && !store()->allCMYKs().empty() ? UITableViewCellEditingStyle::Delete
                                                                   : UITableViewCellEditingStyle::None;
}

// Returning no path refuses the selection, so the placeholder row cannot be chosen.
std::optional<IndexPath> MVSettingsCMYKViewController::willSelectRowAtIndexPath(UITableView&, IndexPath indexPath) {
    if (indexPath.section == 1 && store()->allCMYKs().empty()) return std::nullopt;
    return indexPath;
}

void MVSettingsCMYKViewController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    const auto sets = store()->allCMYKs();
    // Also stops the placeholder, as row 0 is not below a size of 0. "Default" is let through by
    // the section test even when the list is empty.
    if (indexPath.section == 1 && size_t(indexPath.row()) >= sets.size()) return;
    // The checkmark moves at once, on the visible cells only, without reloading the table.
    setChecked(tableView, checkedIndexPath(), false);
    // Set after the old mark is cleared, so tapping the row that is already checked leaves it
    // checked.
    setChecked(tableView, indexPath, true);
    // Stored only after the old checkmark is cleared: checkedIndexPath reads the store, and once
    // this has run it would name the new row instead of the old one.
    store()->setCurrentCMYK(indexPath.section == 0 ? std::nullopt : std::optional(sets[size_t(indexPath.row())]));
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void MVSettingsCMYKViewController::commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                                                      IndexPath indexPath) {
    if (style != UITableViewCellEditingStyle::Delete || indexPath.section != 1) return;
    const auto sets = store()->allCMYKs();
    if (size_t(indexPath.row()) >= sets.size()) return;
    // The name comes from the local list taken before the removal; the calls to the store below
    // see the list after it.
    store()->removeCMYK(sets[size_t(indexPath.row())]);
    tableView.beginUpdates();
    tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Right);
    // Deleting the last set takes one row away and puts the placeholder in its place, so the
    // section still has the one row numberOfRowsInSection reports.
    if (store()->allCMYKs().empty()) tableView.insertRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Right);
    tableView.endUpdates();
    // The update above touches only section 1. When no set is current after the removal, the
    // "Default" cell is given its checkmark here.
    if (!store()->currentCMYK()) setChecked(tableView, IndexPath::indexPathForItem(0, 0), true);
}

}  // namespace mv

/*
 * Runs two linked tables over the display profile state that CLProfile keeps. The first shows the
 * profile in force and offers a reset, and its top row pushes the second, which lists the stored
 * profile files and lets one be chosen or deleted. The first screen reads the profile again at
 * each appearance, so a choice made in the list shows on the way back. The list screen reads the
 * file paths once when it loads and afterwards keeps its vector in step with its rows, while it
 * asks CLProfile for the current path whenever it needs the checkmark.
 */
#include "settings/MVSettingsProfileViewController.h"

#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "settings/SettingsTexts.h"

#include <algorithm>
#include <ctime>

namespace mv {

// The date is written in the device's local time zone. A day of 05 and a time of 04:05 PM come out
// as "Dec 5, 2026 4:05 PM".
std::string profileDateText(const Date& date) {
    const std::time_t seconds = std::time_t(date.unixSeconds());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char day[32], time[32];
    std::strftime(day, sizeof day, "%b %d, %Y", &parts);
    std::strftime(time, sizeof time, "%I:%M %p", &parts);
    // Day of month and hour without a leading zero, as the medium and short styles write them.
    std::string dayText = day, timeText = time;
    // After a three-letter month and a space, index 4 is the first digit of the day: "Dec 05,
    // 2026" loses its 0, "Dec 13, 2026" has a 1 there and stays.
    if (dayText.size() > 4 && dayText[4] == '0') dayText.erase(4, 1);
    // The hour runs from 01 to 12, so at most one zero leads: "04:05 PM" becomes "4:05 PM" and
    // "12:30 AM" is untouched.
    if (!timeText.empty() && timeText[0] == '0') timeText.erase(0, 1);
    return dayText + " " + timeText;
}

// ---- Display Profile

MVSettingsProfileViewController::MVSettingsProfileViewController(std::shared_ptr<CLProfile> profile)
    : UITableViewController(UITableViewStyle::Grouped), profile_(std::move(profile)) {
    setTitle("Display Profile");
}

MVSettingsProfileViewController::~MVSettingsProfileViewController() = default;

void MVSettingsProfileViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    // Replaces whatever the constructor or setProfile supplied, since the list pushed from this
    // screen may have changed the profile in force meanwhile.
    profile_ = CLProfile::calibratedDisplayProfile();
    tableView()->reloadData();
    // The integer's value has no use; the object only identifies this observation, and its address
    // is what viewWillDisappear passes to remove it.
    observation_ = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observation_, CLProfileDisplayProfileChangedNotification, nullptr,
                                                    [this](const Notification&) { _profileChanged(); });
}

void MVSettingsProfileViewController::viewWillDisappear(bool animated) {
    UITableViewController::viewWillDisappear(animated);
    // The removal has to come before the reset, which would leave no address to remove by.
    if (observation_) NotificationCenter::defaultCenter().removeObserver(observation_.get());
    observation_.reset();
}

void MVSettingsProfileViewController::_profileChanged() { tableView()->reloadData(); }

void MVSettingsProfileViewController::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    // The index follows the order of the buttons given in didSelectRowAtIndexPath: 0 is "Reset", 1
    // is "Cancel" and changes nothing.
    if (buttonIndex != 0) return;
    CLProfile::resetDisplayProfile();
    // The rows are drawn from profile_, so it is read again before the reload. When it is null
    // they show "Default", "--" and a grey reset row.
    profile_ = CLProfile::calibratedDisplayProfile();
    tableView()->reloadData();
}

int64_t MVSettingsProfileViewController::numberOfRowsInSection(UITableView&, int64_t section) {
    return section == 0 ? 2 : section == 1 ? 1 : 0;
}

std::string MVSettingsProfileViewController::titleForHeaderInSection(UITableView&, int64_t section) {
    return section == 0 ? "Info" : "";
}

std::string MVSettingsProfileViewController::titleForFooterInSection(UITableView&, int64_t section) {
    if (section != 1) return {};
    return std::string("\nUse VELTORA Trevasse\nwith an Korvat/VELTORA display profiling tool to calibrate your "
                       "device\u2019s display.\n\n") +
           kDesktopProgramAddress + "\n";
}

std::shared_ptr<UITableViewCell> MVSettingsProfileViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                        IndexPath indexPath) {
    const bool info = indexPath.section == 0;
    // Two identifiers, because the info rows need the style with a detail label and the reset row
    // the plain one, and a cell's style is fixed when it is made. It also keeps the reset row's
    // centred text out of the info rows.
    const std::string identifier = info ? "info" : "reset";
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(info ? UITableViewCellStyle::Value1 : UITableViewCellStyle::Default,
                                                 identifier);
    }
    if (info && indexPath.row() == 0) {
        cell->textLabel()->setText("Profile");
        // Two cases that look alike: no profile reads "Default", while a profile without a name
        // leaves the text blank.
        cell->detailTextLabel()->setText(profile_ ? profile_->name().value_or("") : "Default");
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    } else if (info) {
        cell->textLabel()->setText("Created");
        cell->detailTextLabel()->setText(profile_ ? profileDateText(profile_->creationDate()) : "--");
        // Both info rows share one identifier, so a cell may have been the "Profile" row before;
        // its arrow and highlight are taken back here.
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    } else {
        cell->textLabel()->setText("Reset to Default Profile");
        cell->textLabel()->setTextAlignment(UITextAlignment::Center);
        // Without a profile there is nothing to reset: the row turns grey and shows no highlight,
        // and didSelectRowAtIndexPath ignores the tap as well.
        cell->textLabel()->setTextColor(profile_ ? UIColor::blackColor() : UIColor::lightGrayColor());
        cell->setSelectionStyle(profile_ ? UITableViewCellSelectionStyle::Blue : UITableViewCellSelectionStyle::None);
    }
    return cell;
}

void MVSettingsProfileViewController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    // Holds the controller for the length of the call and serves as the alert's delegate below.
    // That takes a dynamic cast, since the delegate is a second base class beside the view
    // controller.
    auto keep = sharedFromThis();
    if (indexPath.section == 0 && indexPath.row() == 0) {
        if (auto* navigation = navigationController())
            navigation->pushViewController(std::make_shared<MVSettingsProfileListViewController>(), true);
    } else if (indexPath.section == 1 && profile_) {
        auto alert = std::make_shared<UIAlertView>(
            "Reset to Default Profile",
            "Are you sure you want to reset your profile to the default one? This action cannot be undone.",
            std::dynamic_pointer_cast<UIAlertViewDelegate>(keep), "", std::vector<std::string>{"Reset", "Cancel"});
        // Index 1 is "Cancel" in the list above. Reordering the buttons means changing this number
        // and the test in alertViewClickedButtonAtIndex together.
        alert->setCancelButtonIndex(1);
        alert->show();
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// ---- Profiles

MVSettingsProfileListViewController::MVSettingsProfileListViewController()
    : UITableViewController(UITableViewStyle::Grouped) {
    setTitle("Profiles");
}

void MVSettingsProfileListViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(editButtonItem());
    // The only place the list is filled. Rows index straight into it, so any change to the rows
    // has to be made to this vector too, as commitEditingStyle does.
    storedProfiles_ = CLProfile::displayProfilePaths();
}

// With two stored files and the second in force, the result is row 1 of section 1.
std::optional<IndexPath> MVSettingsProfileListViewController::currentIndexPath() const {
    const auto current = CLProfile::calibratedDisplayProfilePath();
    if (!current) return IndexPath::indexPathForItem(0, 0);
    // Paths are compared by their text, not by the file they lead to, so the current path has to
    // be spelled as it is in the list.
    const auto at = std::find(storedProfiles_.begin(), storedProfiles_.end(), std::filesystem::path(*current));
    // A profile in force that is not in the list is not the default either, so no row gets the
    // checkmark.
    if (at == storedProfiles_.end()) return std::nullopt;
    return IndexPath::indexPathForItem(at - storedProfiles_.begin(), 1);
}

int64_t MVSettingsProfileListViewController::numberOfRowsInSection(UITableView&, int64_t section) {
    if (section == 0) return 1;
    // One row is kept for the placeholder when no profile is stored.
    if (section == 1) return std::max<int64_t>(1, int64_t(storedProfiles_.size()));
    return 0;
}

std::string MVSettingsProfileListViewController::titleForHeaderInSection(UITableView&, int64_t section) {
    return section == 1 ? "Shared From VELTORA Trevasse" : "";
}

std::shared_ptr<UITableViewCell> MVSettingsProfileListViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                            IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
        // Set once at creation, because all rows of this table use the same font. What differs
        // between rows is set below on each pass.
        cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    }
    const bool placeholder = indexPath.section == 1 && storedProfiles_.empty();
    const auto current = currentIndexPath();
    if (indexPath.section == 0) {
        cell->textLabel()->setText("Default");
    } else if (placeholder) {
        cell->textLabel()->setText("No Display Profiles Available");
    } else {
        // The file name without folder and extension: "Office.icc" is shown as "Office".
        cell->textLabel()->setText(storedProfiles_[size_t(indexPath.row())].stem().string());
    }
    cell->textLabel()->setTextColor(placeholder ? UIColor::lightGrayColor() : UIColor::blackColor());
    cell->setSelectionStyle(placeholder ? UITableViewCellSelectionStyle::None : UITableViewCellSelectionStyle::Blue);
    cell->setAccessoryType(!placeholder && current == indexPath ? UITableViewCellAccessoryType::Checkmark
                                                                : UITableViewCellAccessoryType::None);
    return cell;
}

bool MVSettingsProfileListViewController::canEditRowAtIndexPath(UITableView&, IndexPath indexPath) {
    // The profile in force is never deleted.
    return indexPath.section == 1 && currentIndexPath() != indexPath;
}

// This is where the placeholder is kept from being deleted; canEditRowAtIndexPath only rules out
// the row in force.
UITableViewCellEditingStyle MVSettingsProfileListViewController::editingStyleForRowAtIndexPath(UITableView&,
                                                                                              IndexPath indexPath) {
    return indexPath.section == 1 && !storedProfiles_.empty() ? UITableViewCellEditingStyle::Delete
                                                              : UITableViewCellEditingStyle::None;
}

void MVSettingsProfileListViewController::commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                                                             IndexPath indexPath) {
    if (style != UITableViewCellEditingStyle::Delete || indexPath.section != 1) return;
    if (size_t(indexPath.row()) >= storedProfiles_.size()) return;
    // A copy, because the erase on the next line destroys or overwrites the element it came from.
    const std::filesystem::path path = storedProfiles_[size_t(indexPath.row())];
    // The vector shrinks before the table update starts, so numberOfRowsInSection already gives
    // the new count when the table asks.
    storedProfiles_.erase(storedProfiles_.begin() + indexPath.row());
    FileManager::defaultManager().removeItemAtPath(path);
    tableView.beginUpdates();
    tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
    // After the last profile goes, the placeholder takes its row, matching the minimum of one row
    // the section reports.
    if (storedProfiles_.empty()) tableView.insertRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
    tableView.endUpdates();
}

void MVSettingsProfileListViewController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    // Taken before the profile changes: afterwards currentIndexPath would give the new row, and
    // the old one would keep its checkmark on screen.
    const auto current = currentIndexPath();
    const bool placeholder = indexPath.section == 1 && storedProfiles_.empty();
    // Tapping the row in force or the placeholder only takes the highlight away and sets no
    // profile.
    if (current == indexPath || placeholder) {
        tableView.deselectRowAtIndexPath(indexPath, true);
        return;
    }
    if (indexPath.section == 0) {
        CLProfile::setCalibratedDisplayProfileFromPath(std::nullopt);
    } else {
        CLProfile::setCalibratedDisplayProfileFromPath(storedProfiles_[size_t(indexPath.row())]);
    }
    std::vector<IndexPath> rows{indexPath};
    // The old row joins the new one if it has a place in the table. Going from "Default" to the
    // second profile reloads row 0 of section 0 and row 1 of section 1, and cellForRowAtIndexPath
    // then draws both checkmarks anew.
    if (current) rows.insert(rows.begin(), *current);
    tableView.reloadRowsAtIndexPaths(rows, UITableViewRowAnimation::Fade);
    tableView.deselectRowAtIndexPath(indexPath, true);
}

}  // namespace mv

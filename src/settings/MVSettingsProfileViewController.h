#pragma once
// "Display Profile": the calibrated display profile in force (name and creation date), the way
// into the list of received profiles, and resetting to the default profile after a question.
// "Profiles": the received display profiles, one of which (or the default) is chosen with a
// checkmark; received profiles other than the one in force can be deleted.
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/TableViewController.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class CLProfile;
struct Date;

// The shared way profile screens write a date: medium date and short time ("Dec 13, 2026 4:05 PM").
std::string profileDateText(const Date& date);

class MVSettingsProfileViewController : public UITableViewController, public UIAlertViewDelegate {
public:
    explicit MVSettingsProfileViewController(std::shared_ptr<CLProfile> profile);
    ~MVSettingsProfileViewController() override;

    std::shared_ptr<CLProfile> profile() const { return profile_; }
    void setProfile(std::shared_ptr<CLProfile> profile) { profile_ = std::move(profile); }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void _profileChanged();

    // The reset question: "Reset" (index 0) resets to the default profile.
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

    int64_t numberOfSectionsInTableView(UITableView&) override { return 2; }
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    std::string titleForHeaderInSection(UITableView& tableView, int64_t section) override;
    std::string titleForFooterInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UITableView&, IndexPath) override { return false; }

private:
    std::shared_ptr<CLProfile> profile_;
    std::shared_ptr<int> observation_;
};

class MVSettingsProfileListViewController : public UITableViewController {
public:
    MVSettingsProfileListViewController();

    const std::vector<std::filesystem::path>& storedProfiles() const { return storedProfiles_; }

    void viewDidLoad() override;

    int64_t numberOfSectionsInTableView(UITableView&) override { return 2; }
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    std::string titleForHeaderInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

private:
    // The row that carries the checkmark: "Default" without a calibrated profile, the row of
    // its path when it is stored here, else none.
    std::optional<IndexPath> currentIndexPath() const;

    std::vector<std::filesystem::path> storedProfiles_;
};

}  // namespace mv

#pragma once
// The "Settings" screen: a grouped table of the user's choices and the ways into the account,
// display, featured-colour and information screens. It keeps nothing of its own: every row reads
// the user defaults, the bundle's information, the CMYK store, the calibrated display profile
// and the push registration afresh each time it is built. It is shown modally inside a
// navigation controller (every screen it opens is pushed there), and "Done" runs the
// device-link server again and dismisses the whole stack.
#include "platform/ui/controllers/TableViewController.h"

#include <memory>
#include <string>

namespace mv {

class UISwitch;

// The user default the carousel switch writes; the main screen reads it.
inline constexpr const char* kCarouselInPortraitKey = "CarouselInPortrait";

class MVSettingsViewController : public UITableViewController {
public:
    // The tag of the carousel row's switch in its cell's content view.
    static constexpr int kCarouselSwitchTag = 1024;

    MVSettingsViewController();
    ~MVSettingsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void cmykDidChange();
    void _done();
    void carouselInPortraitChanged(UISwitch& sender);
    void _remoteNotifImagesChanged(UISwitch& sender);
    void _remoteNotifMessagesChanged(UISwitch& sender);

    // The reuse identifier of a row's cell.
    static std::string identifierForCellAtIndexPath(IndexPath indexPath);

    int64_t numberOfSectionsInTableView(UITableView&) override { return 6; }
    int64_t numberOfRowsInSection(UITableView& tableView, int64_t section) override;
    std::string titleForHeaderInSection(UITableView& tableView, int64_t section) override;
    std::string titleForFooterInSection(UITableView& tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) override;

    // The cells of the "About" rows and the last section, made when `cell` is null.
    std::shared_ptr<UITableViewCell> _cellForColorYearWithCell(std::shared_ptr<UITableViewCell> cell,
                                                              const std::string& identifier);
    std::shared_ptr<UITableViewCell> _cellForVersionWithCell(std::shared_ptr<UITableViewCell> cell,
                                                            const std::string& identifier);
    std::shared_ptr<UITableViewCell> _cellForLegalWithCell(std::shared_ptr<UITableViewCell> cell,
                                                          const std::string& identifier);
    std::shared_ptr<UITableViewCell> _cellForFAQWithCell(std::shared_ptr<UITableViewCell> cell,
                                                        const std::string& identifier);

private:
    std::shared_ptr<UITableViewCell> carouselCell(UITableView& tableView, const std::string& identifier);
    std::shared_ptr<UITableViewCell> manageCell(UITableView& tableView, const std::string& identifier, int64_t row);
    std::shared_ptr<UITableViewCell> notificationCell(UITableView& tableView, const std::string& identifier,
                                                      int64_t row);
    std::shared_ptr<UITableViewCell> accountCell(UITableView& tableView, const std::string& identifier, int64_t row);
    void openFAQ();

    // Owns the CMYK observation while the screen is visible.
    std::shared_ptr<int> observation_;
};

}  // namespace mv

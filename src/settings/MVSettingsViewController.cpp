/*
 * Lays out the main settings table and leads from its rows to the other screens. A row's section
 * and number pick its reuse identifier, then the method that builds its cell, and on a tap the
 * controller to push; these numbers are repeated in each of those methods, so moving a row means
 * changing them together. The values shown live in shared objects (user defaults, push
 * registration, CMYK store, display profile) and are read each time a cell is built, so reloading
 * the table is enough to refresh them. Switch rows act through callbacks on their switches instead
 * of through selection.
 */
#include "settings/MVSettingsViewController.h"

#include "browsing/MVColorYearViewController.h"
#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/profile/CLProfile.h"
#include "devicelink/MVServer.h"
#include "online/push/MVAPNS.h"
#include "onlinescreens/WEAppInfoLegalViewController.h"
#include "onlinescreens/WEFacebookLoginController.h"
#include "onlinescreens/WETwitterLoginController.h"
#include "onlinescreens/WEVeltoraLoginController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/Switch.h"
#include "platform/ui/view/Application.h"
#include "shell/DesktopOpening.h"
#include "shell/UISwitchTableViewCell.h"
#include "settings/MVSettingsCMYKViewController.h"
#include "settings/MVSettingsProfileViewController.h"

namespace mv {

namespace {

constexpr const char* kCopyright = "© 2026 VELTORA. All rights reserved.";

// Text of an entry in the bundle's information dictionary. An entry that is not a string gives an
// empty text, which openFAQ takes as having no address.
std::string infoString(const char* key) {
    const Value info = mainBundleInfoDictionary();
    const Value& value = info[key];
    return value.isString() ? value.toString() : std::string();
}

// The style counts only for a new cell; a reused one keeps the style it was made with. Each
// identifier must therefore go with a single style.
std::shared_ptr<UITableViewCell> reuse(UITableView& tableView, const std::string& identifier,
                                       UITableViewCellStyle style) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    return cell ? cell : std::make_shared<UITableViewCell>(style, identifier);
}

}  // namespace

MVSettingsViewController::MVSettingsViewController() : UITableViewController(UITableViewStyle::Grouped) {
    setTitle("Settings");
}

MVSettingsViewController::~MVSettingsViewController() = default;

void MVSettingsViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    // The button's block holds the controller weakly: it does not keep the controller alive, and a
    // press after the controller is gone does nothing.
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Done", UIBarButtonItemStyle::Bordered,
        UITargetAction(sharedFromThis(), "_done:", [weak](UIResponder*, UIEvent*) {
            if (auto self = std::static_pointer_cast<MVSettingsViewController>(weak.lock())) self->_done();
        })));
}

void MVSettingsViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    // The default bar style applies from this appearance on; _done sets the opaque black one again
    // when the settings close.
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default, true);
    // The observation below is off while another screen covers this one, so a CMYK set or profile
    // chosen there is picked up by this reload.
    tableView()->reloadData();
    // A fresh owner per appearance: the one of an earlier appearance is gone with its observation.
    observation_ = std::make_shared<int>(0);
    // Naming the shared store as the sender limits the observation to its own changes.
    NotificationCenter::defaultCenter().addObserver(observation_, kCMYKControllerCurrentCMYKDidChangeNotification,
                                                    CMYKController::sharedCMYKController().get(),
                                                    [this](const Notification&) { cmykDidChange(); });
}

void MVSettingsViewController::viewWillDisappear(bool animated) {
    UITableViewController::viewWillDisappear(animated);
    // The observation is removed by its owner's address, so this has to happen before the owner is
    // let go.
    if (observation_) NotificationCenter::defaultCenter().removeObserver(observation_.get());
    observation_.reset();
}

void MVSettingsViewController::cmykDidChange() { tableView()->reloadData(); }

void MVSettingsViewController::_done() {
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    if (auto server = MVServer::mainServer()) server->run();
    // Dismissing can release the stack that owns this controller; the extra reference keeps it
    // alive until the method ends.
    auto keep = sharedFromThis();
    UIViewController* navigation = navigationController();
    // Tried from the outside in: the container above the navigation stack if there is one,
    // otherwise this controller's own parent.
    UIViewController* parent = navigation && navigation->parentViewController() ? navigation->parentViewController()
                                                                               : parentViewController();
    // Presented on its own (no container above it): the controller that presents the stack
    // dismisses it.
    if (!parent) parent = navigation ? navigation : this;
    parent->dismissModalViewControllerAnimated(true);
}

// Saved at once, under the key carouselCell reads when it next sets the switch.
void MVSettingsViewController::carouselInPortraitChanged(UISwitch& sender) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(sender.isOn(), kCarouselInPortraitKey);
    defaults.synchronize();
}

void MVSettingsViewController::_remoteNotifImagesChanged(UISwitch& sender) {
    // The outcome passed to the callback is not used here. The switch is set from the actual
    // registration the next time notificationCell fills the row.
    MVAPNS::apns().registerForImages(sender.isOn(), [](bool) {});
}

void MVSettingsViewController::_remoteNotifMessagesChanged(UISwitch& sender) {
    MVAPNS::apns().registerForMessages(sender.isOn(), [](bool) {});
}

// ---- The table

std::string MVSettingsViewController::identifierForCellAtIndexPath(IndexPath indexPath) {
    switch (indexPath.section) {
    case 0: return "account";
    // The CMYK and Profile rows share "manage" because they have the same layout, and manageCell
    // writes both texts each time.
    case 1: return indexPath.row() == 0 ? "carousel" : "manage";
    // Each notification row has an identifier of its own, "notif_0" and "notif_1", because the
    // switch's callback remembers the row it was made for. A cell reused for the other row would
    // change the wrong registration.
    case 2: return "notif_" + std::to_string(indexPath.row());
    case 3: return indexPath.row() == 0 ? "year" : indexPath.row() == 1 ? "version" : "legal";
    case 4: return "faq";
    default: return "cell";
    }
}

int64_t MVSettingsViewController::numberOfRowsInSection(UITableView&, int64_t section) {
    // Rows per section, in the order the switch in cellForRowAtIndexPath uses. A section outside
    // the table has none.
    static constexpr int64_t kRows[] = {3, 3, 2, 3, 1, 0};
    return section >= 0 && section < 6 ? kRows[section] : 0;
}

std::string MVSettingsViewController::titleForHeaderInSection(UITableView&, int64_t section) {
    static const char* const kHeaders[] = {"Accounts", "Display", "Notifications", "About"};
    // Only the first four sections have a header; the F.A.Q. section and anything after it get an
    // empty one.
    return section >= 0 && section < 4 ? kHeaders[section] : "";
}

std::string MVSettingsViewController::titleForFooterInSection(UITableView& tableView, int64_t section) {
    return section + 1 == numberOfSectionsInTableView(tableView) ? kCopyright : "";
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                 IndexPath indexPath) {
    const std::string identifier = identifierForCellAtIndexPath(indexPath);
    const int64_t row = indexPath.row();
    switch (indexPath.section) {
    case 0: return accountCell(tableView, identifier, row);
    case 1: return row == 0 ? carouselCell(tableView, identifier) : manageCell(tableView, identifier, row);
    case 2: return notificationCell(tableView, identifier, row);
    case 3: {
        // May be null when no cell is free for reuse. The three methods below take that as the
        // sign to make one in the style their row needs.
        auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
        if (row == 0) return _cellForColorYearWithCell(cell, identifier);
        if (row == 1) return _cellForVersionWithCell(cell, identifier);
        return _cellForLegalWithCell(cell, identifier);
    }
    default: return _cellForFAQWithCell(tableView.dequeueReusableCellWithIdentifier(identifier), identifier);
    }
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::accountCell(UITableView& tableView,
                                                                       const std::string& identifier, int64_t row) {
    static const char* const kAccounts[] = {"myVELTORA", "Facebook", "Twitter"};
    auto cell = reuse(tableView, identifier, UITableViewCellStyle::Default);
    // The row is used without a check, so this list must have as many entries as section 0 has
    // rows in numberOfRowsInSection, in the order didSelectRowAtIndexPath opens the login screens.
    cell->textLabel()->setText(kAccounts[row]);
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::carouselCell(UITableView& tableView,
                                                                        const std::string& identifier) {
    auto cell = reuse(tableView, identifier, UITableViewCellStyle::Value1);
    cell->textLabel()->setText("Fan Deck Carousel");
    cell->textLabel()->setLineBreakMode(UILineBreakMode::Clip);
    cell->textLabel()->setMinimumFontSize(12);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);

    // A reused cell keeps the one switch it was given.
    const auto& content = cell->contentView();
    // Found by its tag; a cell just made has no such view, so the result is null and the switch is
    // created below.
    auto* toggle = dynamic_cast<UISwitch*>(content->viewWithTag(kCarouselSwitchTag));
    if (!toggle) {
        auto made = std::make_shared<UISwitch>(CGRectZero);
        // Weak, so that the switch's block does not keep the controller alive; a change arriving
        // after the controller is gone is dropped.
        std::weak_ptr<UIViewController> weak = sharedFromThis();
        made->addTarget(sharedFromThis(), "carouselInPortraitChanged:",
                        [weak](UIResponder* sender, UIEvent*) {
                            auto self = std::static_pointer_cast<MVSettingsViewController>(weak.lock());
                            if (auto* control = dynamic_cast<UISwitch*>(sender); self && control)
                                self->carouselInPortraitChanged(*control);
                        },
                        UIControlEventValueChanged);
        content->addSubview(made);
        // A plain pointer: the local owner ends with this block, and from then on the content view
        // holds the switch.
        toggle = made.get();
    }
    // The tag is what lets the next pass find this switch instead of adding a second one on top.
    toggle->setTag(kCarouselSwitchTag);
    // Read from the defaults on each pass, so a reused cell shows the stored setting and not its
    // last position.
    toggle->setOn(UserDefaults::standardUserDefaults().boolForKey(kCarouselInPortraitKey));
    // The frame below is worked out for the content view's present width. The flexible left margin
    // keeps the gap on the right the same if the cell is widened later.
    toggle->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    // The switch is created with an empty frame, so it has to take its own size before that size
    // is read for the placement.
    toggle->sizeToFit();
    toggle->setEnabled(true);
    const CGSize size = toggle->frame().size;
    const CGSize area = content->bounds().size;
    // Ten points from the right edge and centred vertically. A switch of 79 by 27 in an area of
    // 300 by 44 lands at x = 300 - 79 - 10 = 211 and y = (44 - 27) * 0.5 = 8.5.
    toggle->setFrame(CGRectMake(area.width - size.width - 10, (area.height - size.height) * 0.5f, size.width, size.height));
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::manageCell(UITableView& tableView,
                                                                      const std::string& identifier, int64_t row) {
    auto cell = reuse(tableView, identifier, UITableViewCellStyle::Value1);
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Blue);
    // Row 0 of this section is the carousel and never comes here, so whatever is not row 1 is the
    // Profile row.
    if (row == 1) {
        cell->textLabel()->setText("CMYK");
        cell->detailTextLabel()->setText(CMYKController::sharedCMYKController()->currentCMYK().value_or("Default"));
    } else {
        cell->textLabel()->setText("Profile");
        auto profile = CLProfile::calibratedDisplayProfile();
        // Worded as on the profile screen: "Default" without a profile, blank for a profile that
        // has no name.
        cell->detailTextLabel()->setText(profile ? profile->name().value_or("") : "Default");
    }
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::notificationCell(UITableView& tableView,
                                                                            const std::string& identifier,
                                                                            int64_t row) {
    // Null both when nothing is free for reuse and when the cell is of another class; either way a
    // new switch cell is made.
    auto cell = std::dynamic_pointer_cast<UISwitchTableViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<UISwitchTableViewCell>(UITableViewCellStyle::Value1, identifier);
        std::weak_ptr<UIViewController> weak = sharedFromThis();
        cell->switchView()->addTarget(sharedFromThis(), row == 0 ? "_remoteNotifImagesChanged:" : "_remoteNotifMessagesChanged:",
                                      [weak, row](UIResponder* sender, UIEvent*) {
                                          auto self = std::static_pointer_cast<MVSettingsViewController>(weak.lock());
                                          auto* control = dynamic_cast<UISwitch*>(sender);
                                          if (!self || !control) return;
                                          if (row == 0) self->_remoteNotifImagesChanged(*control);
                                          else self->_remoteNotifMessagesChanged(*control);
                                      },
                                      UIControlEventValueChanged);
    }
    // The same text serves as the row's label and as the type whose registration is looked up, so
    // changing the wording would change the lookup too.
    const char* tag = row == 0 ? MVAPNSImagesTag : MVAPNSMessagesTag;
    // Without a device token the label turns grey and the switch is disabled. This is checked each
    // time the row is filled, so a token that arrives later takes effect with the next reload.
    const bool hasToken = MVAPNS::apns().deviceToken().has_value();
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->textLabel()->setText(tag);
    cell->textLabel()->setTextColor(hasToken ? UIColor::blackColor() : UIColor::lightGrayColor());
    cell->switchView()->setOn(MVAPNS::apns().isRegisteredForType(tag));
    cell->switchView()->setEnabled(hasToken);
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::_cellForColorYearWithCell(std::shared_ptr<UITableViewCell> cell,
                                                                                    const std::string& identifier) {
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, identifier);
    cell->textLabel()->setText("Annuhue");
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::_cellForVersionWithCell(std::shared_ptr<UITableViewCell> cell,
                                                                                  const std::string& identifier) {
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Value1, identifier);
    cell->textLabel()->setText("Version");
    // A short version of 2.1 and a bundle version of 340 read "2.1 (340)". A missing entry leaves
    // its place empty, down to " ()" when both are missing.
    cell->detailTextLabel()->setText(infoString("CFBundleShortVersionString") + " (" + infoString("CFBundleVersion") + ")");
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::_cellForLegalWithCell(std::shared_ptr<UITableViewCell> cell,
                                                                                const std::string& identifier) {
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, identifier);
    cell->textLabel()->setText("Legal");
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

std::shared_ptr<UITableViewCell> MVSettingsViewController::_cellForFAQWithCell(std::shared_ptr<UITableViewCell> cell,
                                                                              const std::string& identifier) {
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, identifier);
    cell->textLabel()->setText("F.A.Q.");
    // Centring stays with this row, as no other row uses the "faq" identifier.
    cell->textLabel()->setTextAlignment(UITextAlignment::Center);
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    return cell;
}

void MVSettingsViewController::didSelectRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    // Keeps the controller alive through the push and the deselection, whatever the navigation
    // does meanwhile.
    auto keep = sharedFromThis();
    UINavigationController* navigation = navigationController();
    // Filled only by rows that lead to another screen. The switch rows and the version row leave
    // it empty, so for them only the highlight is cleared.
    std::shared_ptr<UIViewController> next;
    if (indexPath.section == 1 && indexPath.row() == 1) {
        next = std::make_shared<MVSettingsCMYKViewController>();
    } else if (indexPath.section == 1 && indexPath.row() == 2) {
        // The profile passed here is just the starting value; that screen reads the one in force
        // again when it appears.
        next = std::make_shared<MVSettingsProfileViewController>(CLProfile::calibratedDisplayProfile());
    } else if (indexPath.section == 0) {
        // Same order as the names in accountCell: myVELTORA, Facebook, and Twitter for the
        // remaining row.
        if (indexPath.row() == 0) next = std::make_shared<WEVeltoraLoginController>();
        else if (indexPath.row() == 1) next = std::make_shared<WEFacebookLoginController>();
        else next = std::make_shared<WETwitterLoginController>();
    } else if (indexPath.section == 3 && indexPath.row() == 0) {
        next = std::make_shared<MVColorYearViewController>();
    } else if (indexPath.section == 3 && indexPath.row() == 2) {
        next = std::make_shared<WEAppInfoLegalViewController>();
    } else if (indexPath.section == 4) {
        // Opens a web page instead of pushing a controller, so next stays empty.
        openFAQ();
    }
    // The one place where a screen is pushed. Without a navigation controller the new screen is
    // simply dropped and the row deselected.
    if (next && navigation) navigation->pushViewController(next, true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void MVSettingsViewController::openFAQ() {
    // A missing address opens nothing; one that no browser opens is said in words.
    const std::string address = infoString("MVFAQURL");
    if (!address.empty()) openWebPageOrSayWhy(address, "Cannot Open the F.A.Q.");
}

}  // namespace mv

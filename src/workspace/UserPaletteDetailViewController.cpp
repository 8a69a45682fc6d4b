/*
 * Shows one palette in a two-section table under a header with its colour strip and tags button,
 * and writes changes to the library object it was given. Finding the place has two stages:
 * setGPSLocationAction() starts location updates whose newest fix fireLocationTimer() stores, then
 * doLocator() turns the stored place into an address. isSearchingForLocation_ spans both stages
 * and drives the table's texts. viewWillDisappear() stops whichever stage is running, and
 * viewWillAppear() looks up an address that is still missing. The modal screens for the name and
 * the tags stop the main server on opening and run it again on closing.
 */
#include "workspace/UserPaletteDetailViewController.h"

#include "browsing/CLColorView.h"
#include "browsing/MVColorDetailViewController.h"
#include "platform/foundation/IndexSet.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"
#include "platform/location/Placemark.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "platform/ui/view/Application.h"
#include "platform/ui/view/Screen.h"
#include "shell/UIRevealController.h"
#include "workspace/MainServerSwitch.h"

#include <cstdlib>

namespace mv {

namespace {

constexpr const char* kFireLocationTimer = "fireLocationTimer";
constexpr const char* kDefaultMapServer = "https://maps.veltora.com";
constexpr float kStripHeight = 80, kTagsButtonHeight = 40;

std::shared_ptr<UIFont> textFont() { return UIFont::boldSystemFontOfSize(13); }
std::shared_ptr<UIFont> detailFont() { return UIFont::boldSystemFontOfSize(13); }

// An empty environment variable or an empty user default counts as unset and falls through to the
// next source. The sources are read again at each call, so a changed default takes effect the next
// time a map address is built.
std::string mapServer() {
    if (const char* url = std::getenv("MYVELTORA_MAP_URL"); url && *url) return url;
    if (auto server = UserDefaults::standardUserDefaults().stringForKey(UserPaletteDetailViewController::kMapServerDefaultsKey);
        server && !server->empty())
        return *server;
    return kDefaultMapServer;
}

}  // namespace

UserPaletteDetailViewController::UserPaletteDetailViewController(CLUserLibrary::Ref library) : library_(std::move(library)) {
    setTitle("Palette Details");
}

// The delayed call is registered under this object's raw address, so it is cancelled before the
// object goes away. The manager's delegate is cleared before the updates are stopped, so stopping
// them brings no callback here.
UserPaletteDetailViewController::~UserPaletteDetailViewController() {
    RunLoop::main().cancelPreviousPerformRequests(this);
    if (locationManager_) {
        locationManager_->setDelegate({});
        locationManager_->stopUpdatingLocation();
    }
}

// Needs the object to be owned by a shared_ptr already, so it cannot be used in the constructor or
// the destructor.
std::shared_ptr<UserPaletteDetailViewController> UserPaletteDetailViewController::self() {
    return std::static_pointer_cast<UserPaletteDetailViewController>(sharedFromThis());
}

void UserPaletteDetailViewController::loadView() {
    CGRect frame = UIScreen::mainScreen().applicationFrame();
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height - 44));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tableView_ = std::make_shared<UITableView>(view->bounds(), UITableViewStyle::Grouped);
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(tableView_);

    // Above the table: the palette's colours and the way to its tags and voice memo.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, kStripHeight + kTagsButtonHeight + 16));
    // The header is 80 + 40 + 16 = 136 high: the strip covers y 8 to 88 and the button 92 to 132,
    // which leaves 4 below. A change to kStripHeight also moves the button and enlarges the
    // header.
    colorListView_ = std::make_shared<CLColorListView>(CGRectMake(10, 8, frame.size.width - 20, kStripHeight));
    colorListView_->setBackgroundColor(UIColor::clearColor());
    header->addSubview(colorListView_);
    tagsButton_ = std::make_shared<UIButton>(CGRectMake(10, kStripHeight + 12, frame.size.width - 20, kTagsButtonHeight),
                                             UIButtonType::RoundedRect);
    tagsButton_->setTitle("Tags & Voice Memo", UIControlStateNormal);
    tagsButton_->setTitleColor(UIColor::colorWithRed(0.22f, 0.33f, 0.53f, 1), UIControlStateNormal);
    tagsButton_->setBackgroundColor(UIColor::whiteColor());
    tagsButton_->layer()->setCornerRadius(8);
    std::weak_ptr<UserPaletteDetailViewController> weak = self();
    tagsButton_->addTarget(sharedFromThis(), "showTagsAction:", [weak](UIResponder*, UIEvent*) {
        if (auto s = weak.lock()) s->showTagsAction();
    }, UIControlEventTouchUpInside);
    header->addSubview(tagsButton_);
    tableView_->setTableHeaderView(header);
    setView(view);
}

void UserPaletteDetailViewController::viewDidLoad() {
    tableView_->setDataSource(self());
    tableView_->setDelegate(self());
    colorListView_->setDelegate(self());
    tableView_->setBackgroundColor(UIColor::colorWithWhite(0.8f, 1.0f));
    std::weak_ptr<UserPaletteDetailViewController> weak = self();
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Done", UIBarButtonItemStyle::Bordered, UITargetAction(sharedFromThis(), "_done:", [weak](UIResponder*, UIEvent*) {
            if (auto s = weak.lock()) s->done();
        })));
    tableView_->reloadData();
    colorListView_->reloadData();
}

void UserPaletteDetailViewController::viewWillAppear(bool) {
    tableView_->reloadData();
    colorListView_->reloadData();
    // A place whose address was never found (or whose look-up was cut short) is looked up again.
    if (library_->hasLocation() && !library_->addressString() && !isSearchingForLocation_) doLocator();
}

void UserPaletteDetailViewController::viewWillDisappear(bool) {
    // Stops each stage in turn: the waiting timer, the location updates and the address look-up. A
    // fix that was still settling is dropped without being stored in the library.
    RunLoop::main().cancelPreviousPerformRequests(this, kFireLocationTimer);
    releaseLocationManager();
    if (reverseGeocoder_) reverseGeocoder_->cancelGeocode();
    // Nothing runs any more: the next visit may start again.
    setIsSearchingForLocation(false);
}

void UserPaletteDetailViewController::done() {
    if (UIRevealController* reveal = revealController(*this)) reveal->setViewIsRevealed(false, true);
}

// Uses the place stored in the library, not the last fix. In a name such as "A&B" the ampersand
// goes out as %26, while the "@" and "," that join the parts stay as they are.
std::string UserPaletteDetailViewController::mapURL() const {
    CLLocationCoordinate2D place = library_->location();
    std::string query = library_->name() + "@" + decimalText(place.latitude, 6) + "," + decimalText(place.longitude, 6);
    // Everything but letters, digits and the punctuation of the coordinates is escaped, so that a
    // name cannot end the query or add parameters to it.
    return mapServer() + "/maps?q=" + percentEncodedKeeping(query, "-._~@,");
}

// The table.

int64_t UserPaletteDetailViewController::numberOfRowsInSection(UITableView&, int64_t section) { return section == 0 ? 2 : 1; }

std::string UserPaletteDetailViewController::titleForHeaderInSection(UITableView&, int64_t section) {
    return section == 0 ? "Info" : std::string();
}

std::shared_ptr<UITableViewCell> UserPaletteDetailViewController::cellForRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    const std::optional<std::string> address = library_->addressString();
    // An address can be missing, or present but empty; the table shows both as no address. In
    // viewWillAppear() they differ: only a missing one is looked up again.
    const bool hasAddress = address && !address->empty();
    // One identifier for each kind of cell, because a reused cell keeps its old settings. Only the
    // name row sets a disclosure arrow, for instance, so a shared identifier could let it turn up
    // on the location row.
    const std::string identifier = indexPath.section == 1 ? "setloc" : indexPath.row() == 0 ? "name" : "location";
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<UITableViewCell>(indexPath.section == 1 ? UITableViewCellStyle::Default : UITableViewCellStyle::Value2,
                                                 identifier);
    auto& label = cell->textLabel();
    if (indexPath.section == 1) {
        label->setTextAlignment(UITextAlignment::Center);
        label->setText(isSearchingForLocation_ ? "Searching..." : hasAddress ? "Update Location" : "Set Location");
        // Greyed while a search runs, as a disabled label is.
        label->setTextColor(isSearchingForLocation_ ? UIColor::grayColor() : UIColor::blackColor());
        cell->setSelectionStyle(isSearchingForLocation_ ? UITableViewCellSelectionStyle::None : UITableViewCellSelectionStyle::Gray);
        return cell;
    }
    label->setFont(textFont());
    auto& detail = cell->detailTextLabel();
    detail->setFont(detailFont());
    if (indexPath.row() == 0) {
        label->setText("name");
        detail->setText(library_->name());
        detail->setNumberOfLines(4);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    } else {
        label->setText("location");
        detail->setText(isSearchingForLocation_ ? "Locating..." : hasAddress ? *address : "Unknown");
        detail->setTextColor(hasAddress && !isSearchingForLocation_ ? UIColor::blackColor() : UIColor::lightGrayColor());
        detail->setLineBreakMode(UILineBreakMode::WordWrap);
        detail->setNumberOfLines(3);
        cell->setSelectionStyle(hasAddress ? UITableViewCellSelectionStyle::Gray : UITableViewCellSelectionStyle::None);
    }
    return cell;
}

// Gives the location row more height when it has an address to show on up to three lines: a table
// row height of 40 becomes 68. An empty address is shown as "Unknown" and gets no extra height.
std::optional<float> UserPaletteDetailViewController::heightForRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    const std::optional<std::string> address = library_->addressString();
    if (indexPath.section == 0 && indexPath.row() == 1 && address && !address->empty()) return table.rowHeight() * 1.7f;
    return std::nullopt;
}

void UserPaletteDetailViewController::didSelectRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    auto keep = sharedFromThis();
    if (indexPath.section == 0 && indexPath.row() == 0) rename();
    else if (indexPath.section == 0) UIApplication::sharedApplication().openURL(mapURL());
    else setGPSLocationAction();
    table.deselectRowAtIndexPath(indexPath, true);
}

void UserPaletteDetailViewController::rename() {
    auto editor = std::make_shared<UISingleLineTextFieldEditor>();
    // Loads the editor's view at once: its text field and label are created in loadView(), so
    // without this the calls below would meet null pointers.
    editor->view();
    editor->setDelegate(self());
    editor->textField()->setText(library_->name());
    editor->textField()->setClearButtonMode(UITextFieldViewMode::WhileEditing);
    editor->textField()->setPlaceholder("Palette Name");
    editor->setTitle("Rename Palette");
    editor->messageField()->setText("Enter the new name for this palette.");
    // Paired with runMainServer() in the editor's done(), which Cancel, Done and Return all pass
    // through. A new way to close the editor would have to run the server again too.
    stopMainServer();
    presentModalViewController(std::make_shared<UINavigationController>(editor), true);
}

void UserPaletteDetailViewController::textFieldEditorDidFinishEditing(UISingleLineTextFieldEditor& editor) {
    std::string name = editor.textField()->text();
    // An empty name leaves the old one in place; a name of only spaces is not empty and is stored.
    if (name.empty()) return;
    library_->setName(name);
    library_->sync();
    tableView_->reloadData();
}

// The colour strip.

size_t UserPaletteDetailViewController::numberOfColorsInColorListView(CLColorListView&) { return library_->userColors().size(); }

CLColorRef UserPaletteDetailViewController::colorListViewColorAtIndex(CLColorListView&, size_t index) {
    return library_->colorAtIndex(index);
}

// Prepares a chip just before it is shown: a tap opens its colour, and dragging is switched off,
// also after a long press.
void UserPaletteDetailViewController::colorListViewWillDisplayColor(CLColorListView&, const CLColorRef&, size_t, CLColorView& chip) {
    std::weak_ptr<UserPaletteDetailViewController> weak = self();
    chip.action = UITargetAction(sharedFromThis(), "_colorViewTapped:", [weak](UIResponder* sender, UIEvent*) {
        auto s = weak.lock();
        if (auto* tapped = dynamic_cast<CLColorView*>(sender); s && tapped) s->colorViewTapped(*tapped);
    });
    chip.canDrag = false;
    chip.beginsDragOnLongPress = false;
}

void UserPaletteDetailViewController::colorViewTapped(CLColorView& chip) {
    auto detail = std::make_shared<MVColorDetailViewController>();
    detail->setColor(chip.color());
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

// Tags and the voice memo.

void UserPaletteDetailViewController::showTagsAction() {
    tagsController_ = std::make_shared<TextTagListController>();
    tagsController_->setDataSource(self());
    std::weak_ptr<UserPaletteDetailViewController> weak = self();
    tagsController_->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItem::Done, UITargetAction(sharedFromThis(), "dismissTags:", [weak](UIResponder*, UIEvent*) {
            if (auto s = weak.lock()) s->dismissTags();
        })));
    stopMainServer();
    presentModalViewController(std::make_shared<UINavigationController>(tagsController_), true);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default, true);
}

void UserPaletteDetailViewController::dismissTags() {
    auto keep = sharedFromThis();
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    runMainServer();
    dismissModalViewControllerAnimated(true);
    // Dropped last, once the dismissal has been asked for, so that tagsController() is null again
    // when no tags screen is up.
    tagsController_.reset();
}

size_t UserPaletteDetailViewController::numberOfTagsInTextTagListController(TextTagListController*) {
    return library_->textTags().size();
}

std::string UserPaletteDetailViewController::textTagListControllerTagAtIndex(TextTagListController*, size_t index) {
    // Works on one copy of the list, so the range check and the read agree; with three tags, index
    // 3 gives an empty string.
    auto tags = library_->textTags();
    return index < tags.size() ? tags[index] : std::string();
}

void UserPaletteDetailViewController::textTagListControllerDidAddTag(TextTagListController*, const std::string& tag) {
    library_->addTextTag(tag);
}

void UserPaletteDetailViewController::textTagListControllerDidRemoveTag(TextTagListController*, const std::string& tag) {
    library_->removeTextTag(tag);
}

std::shared_ptr<CLVoiceMemo> UserPaletteDetailViewController::textTagListControllerVoiceMemoForSelection(TextTagListController*) {
    return library_->voiceMemo();
}

// The place.

void UserPaletteDetailViewController::setGPSLocationAction() {
    if (isSearchingForLocation_) return;
    // The old address goes at once, before a new fix exists. If the search is then cut short, a
    // palette that already had a place gets that place's address looked up again by
    // viewWillAppear().
    library_->setAddressString(std::nullopt);
    locationManager_ = std::make_unique<CLLocationManager>();
    locationManager_->setDesiredAccuracy(kDesiredAccuracy);
    locationManager_->setDelegate(self());
    locationManager_->startUpdatingLocation();
    setIsSearchingForLocation(true);
}

// Each fix replaces the one before and restarts the wait, so fireLocationTimer() sees the newest
// fix, not the most accurate one. With an accuracy of 30 the updates stop and the delay is 0; with
// 50, 80 or -1 they go on, and 5 seconds without another fix end the wait.
void UserPaletteDetailViewController::locationManagerDidUpdateToLocation(CLLocationManager& manager, const CLLocation& newLocation,
                                                                         const std::optional<CLLocation>&) {
    lastLocation_ = newLocation;
    RunLoop::main().cancelPreviousPerformRequests(this, kFireLocationTimer);
    // A negative accuracy means the source does not know it: such a fix waits like an inexact one.
    const double accuracy = newLocation.horizontalAccuracy;
    const bool accurate = accuracy >= 0 && accuracy < kDesiredAccuracy;
    if (accurate) {
        manager.setDelegate({});
        manager.stopUpdatingLocation();
    }
    std::weak_ptr<UserPaletteDetailViewController> weak = self();
    RunLoop::main().performAfterDelay(this, kFireLocationTimer, [weak] {
        if (auto s = weak.lock()) s->fireLocationTimer();
    }, accurate ? 0 : kSettleDelay);
}

void UserPaletteDetailViewController::locationManagerDidFailWithError(CLLocationManager&, const Error& error) {
    // This error means there is no fix for the moment while the manager keeps trying, so the
    // search goes on.
    if (error.code == kCLErrorLocationUnknown) return;
    RunLoop::main().cancelPreviousPerformRequests(this, kFireLocationTimer);
    releaseLocationManager();
    library_->setAddressString(std::nullopt);
    if (error.code != kCLErrorDenied) showAlert("Cannot Find Location", error.localizedDescription());
    setIsSearchingForLocation(false);
}

// Ends the first stage. The coordinate is stored and synced before the address look-up, so the
// place remains even if no address is found. The searching flag stays true throughout, and
// doLocator() carries on from there.
void UserPaletteDetailViewController::fireLocationTimer() {
    if (locationManager_) locationManager_->stopUpdatingLocation();
    if (lastLocation_) {
        library_->setLocation(lastLocation_->coordinate);
        library_->sync();
    }
    releaseLocationManager();
    doLocator();
}

// Clears the delegate before stopping and destroying the manager, so that no callback arrives
// during the teardown. Without a manager it does nothing.
void UserPaletteDetailViewController::releaseLocationManager() {
    if (!locationManager_) return;
    locationManager_->setDelegate({});
    locationManager_->stopUpdatingLocation();
    locationManager_.reset();
}

void UserPaletteDetailViewController::doLocator() {
    // An earlier look-up is cancelled first, so that its answer does not overwrite the newer one.
    if (reverseGeocoder_) reverseGeocoder_->cancelGeocode();
    reverseGeocoder_ = std::make_unique<CLGeocoder>();
    setIsSearchingForLocation(true);
    CLLocation place;
    place.coordinate = library_->location();
    std::weak_ptr<UserPaletteDetailViewController> weak = self();
    reverseGeocoder_->reverseGeocodeLocation(place, [weak](const std::vector<CLPlacemark>& placemarks, const std::optional<Error>& error) {
        auto s = weak.lock();
        if (!s) return;
        if (error) {
            s->library_->setAddressString(std::nullopt);
            s->showAlert("Cannot find Location", error->localizedDescription());
        } else if (!placemarks.empty()) {
            // With several placemarks the last one is used. An answer with neither an error nor a
            // placemark leaves the address as it was, so a missing one is tried again at the next
            // visit.
            s->library_->setAddressString(ABCreateStringWithAddressDictionary(placemarks.back().addressDictionary, false));
        }
        // Runs after success, error and an empty answer alike; otherwise the button would stay at
        // "Searching..." and ignore taps.
        s->setIsSearchingForLocation(false);
    });
}

// The table is touched only when the flag changes. Both sections are reloaded, as section 0 holds
// the location row and section 1 the button. Before loadView() there is no table, and just the
// flag is kept.
void UserPaletteDetailViewController::setIsSearchingForLocation(bool searching) {
    if (searching == isSearchingForLocation_) return;
    isSearchingForLocation_ = searching;
    if (tableView_) tableView_->reloadSections(IndexSet{0, 1}, UITableViewRowAnimation::Fade);
}

void UserPaletteDetailViewController::showAlert(const std::string& title, const std::string& message) {
    std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), "OK")->show();
}

}  // namespace mv

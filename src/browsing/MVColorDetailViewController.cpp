/*
 * Presents one colour as a grouped table under a header, and serves as data source for the tags
 * screen of a palette colour. The two setters store the colour, refill the header through
 * showColor and reload the table; the table callbacks then read color_ and userColor_ on demand,
 * with valueText building the detail texts. Both setters may run before the view exists, because
 * showColor does nothing until loadView has made the header, and viewDidLoad calls it again.
 * Selecting a value row stores its path in menuIndexPath_, which a later copy uses up. Tag edits
 * go to the palette colour and are followed by a sync of its library.
 */
#include "browsing/MVColorDetailViewController.h"

#include "browsing/FullScreenColor.h"
#include "browsing/MVColorHarmonyViewController.h"
#include "browsing/MVColorXRefViewController.h"
#include "colormodel/cmyk/CMYKController.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/alerts/MenuController.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/view/Keys.h"
#include "shell/UIRevealController.h"

namespace mv {

namespace {

// These are the table's section numbers and also the order of the identifiers array in
// cellForRowAtIndexPath, so both must change together. Links and FullScreen have to stay last,
// since numberOfSectionsInTableView drops them by answering 2 instead of 4.
enum Section : int64_t { Values = 0, Rovudi = 1, Links = 2, FullScreen = 3 };

// The static sits inside a function so that it is built on first use, which lets a maker be
// installed even while other static objects are still being initialised. All instances of the
// controller share the one maker.
MVColorDetailViewController::TextTagScreenMaker& textTagScreenMaker() {
    static MVColorDetailViewController::TextTagScreenMaker maker;
    return maker;
}

std::shared_ptr<UILabel> headerLabel(CGRect frame, std::shared_ptr<UIFont> font, int lines) {
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(std::move(font));
    label->setNumberOfLines(lines);
    label->setBackgroundColor(UIColor::clearColor());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return label;
}

}  // namespace

void MVColorDetailViewController::setTextTagScreenMaker(TextTagScreenMaker maker) { textTagScreenMaker() = std::move(maker); }

MVColorDetailViewController::MVColorDetailViewController() : UITableViewController(UITableViewStyle::Grouped) {
    setTitle("Details");
}

MVColorDetailViewController::~MVColorDetailViewController() {
    // A controller that goes while its menu is up must not leave the menu pointing at its cell.
    if (menuIndexPath_ && UIMenuController::sharedMenuController().isMenuVisible())
        UIMenuController::sharedMenuController().setMenuVisible(false);
}

void MVColorDetailViewController::setColor(CLColorRef color) {
    if (color == color_) return;
    color_ = std::move(color);
    showColor();
    if (isViewLoaded()) tableView()->reloadData();
}

// The comparison is by pointer, so passing the same palette colour again after changing it in
// place refreshes nothing. A null palette colour also clears the guide colour, which empties the
// header and brings the Links section down from three rows to two.
void MVColorDetailViewController::setUserColor(std::shared_ptr<CLUserColor> userColor) {
    if (userColor == userColor_) return;
    userColor_ = std::move(userColor);
    color_ = userColor_ ? userColor_->color() : nullptr;
    showColor();
    if (isViewLoaded()) tableView()->reloadData();
}

// colorHeaderView_ keeps the header alive while it is off the table, so it can be put back without
// being rebuilt. Before the view is loaded only the flag changes, and viewDidLoad applies it.
void MVColorDetailViewController::setShowColorHeader(bool show) {
    if (show == showColorHeader_) return;
    showColorHeader_ = show;
    if (isViewLoaded()) tableView()->setTableHeaderView(show ? colorHeaderView_ : nullptr);
}

void MVColorDetailViewController::setShowFullScreenButton(bool show) {
    if (show == showFullScreenButton_) return;
    showFullScreenButton_ = show;
    if (isViewLoaded()) tableView()->reloadData();
}

void MVColorDetailViewController::loadView() {
    UITableViewController::loadView();
    const float width = view()->bounds().size.width;
    colorHeaderView_ = std::make_shared<UIView>(CGRectMake(0, 0, width, 112));
    colorHeaderView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The chip spans x 16 to 78 and y 12 to 102 in the header of height 112. The labels start at x
    // 92 and are width - 102 wide, which leaves 10 points at the right: in a view 320 wide they
    // are 218 wide and end at 310.
    colorView_ = std::make_shared<CLColorView>(CGRectMake(16, 12, 62, 90));
    colorView_->canDrag = false;
    colorHeaderView_->addSubview(colorView_);
    colorNameLabel_ = headerLabel(CGRectMake(92, 14, width - 102, 22), UIFont::boldSystemFontOfSize(17), 1);
    colorNumberLabel_ = headerLabel(CGRectMake(92, 36, width - 102, 20), UIFont::systemFontOfSize(15), 1);
    colorFandeckNameLabel_ = headerLabel(CGRectMake(92, 58, width - 102, 36), UIFont::systemFontOfSize(13), 2);
    colorFandeckNameLabel_->setTextColor(UIColor::darkGrayColor());
    for (const auto& label : {colorNameLabel_, colorNumberLabel_, colorFandeckNameLabel_}) colorHeaderView_->addSubview(label);
}

void MVColorDetailViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    colorView_->layer()->setShadowColor(UIColor::blackColor()->CGColorRef());
    colorView_->layer()->setShadowOpacity(0.3f);
    colorView_->layer()->setShadowOffset(CGSizeZero);
    // The callbacks below hold the controller weakly, because the controller owns the chip view
    // and a strong capture in its action would keep both alive for good. Each callback locks the
    // pointer first and does nothing once the controller is gone. sharedFromThis also requires
    // that a shared_ptr already owns the controller when the view loads.
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    auto self = [weak] { return std::static_pointer_cast<MVColorDetailViewController>(weak.lock()); };
    colorView_->action = UITargetAction(sharedFromThis(), "_showFullScreenColor:", [self](UIResponder*, UIEvent*) {
        if (auto me = self()) me->showFullScreenColor();
    });
    tableView()->setTableHeaderView(showColorHeader_ ? colorHeaderView_ : nullptr);
    tableView()->setRowHeight(44 - 4);
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Done", UIBarButtonItemStyle::Bordered, UITargetAction(sharedFromThis(), "_done:", [self](UIResponder*, UIEvent*) {
            if (auto me = self()) me->done();
        })));
    auto cmyk = CMYKController::sharedCMYKController();
    // A change of the current CMYK set alters only the Rovudi texts, so reloading the table is
    // enough and the header is left as it is.
    NotificationCenter::defaultCenter().addObserver(sharedFromThis(), kCMYKControllerCurrentCMYKDidChangeNotification,
                                                    cmyk.get(), [self](const Notification&) {
                                                        if (auto me = self(); me && me->isViewLoaded()) me->tableView()->reloadData();
                                                    });
    showColor();
}

void MVColorDetailViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    // The bar shows, with its Done or its way back: on the desktop it is the screen's visible way
    // out, where a finger would drag the panel closed.
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
    showColor();
}

void MVColorDetailViewController::showColor() {
    // The header views are made together in loadView, so testing one of them covers the labels
    // too.
    if (!colorView_) return;
    colorView_->setColor(color_);
    colorNameLabel_->setText(color_ ? color_->veltoraName : std::string());
    colorNumberLabel_->setText(color_ ? color_->veltoraNumber : std::string());
    std::string guideText;
    if (color_) {
        auto guide = CLLibrary::veltoraFandeckWithIdentifier(color_->veltoraFandeckIdentifier);
        // The line break matches the two lines given to this label in loadView. When no guide has
        // the identifier, the second line is empty.
        guideText = "Part of\n" + (guide ? guide->name() : std::string());
    }
    colorFandeckNameLabel_->setText(guideText);
}

void MVColorDetailViewController::showFullScreenColor() {
    if (color_ && isViewLoaded()) showColorFullScreen(color_, *view());
}

void MVColorDetailViewController::done() {
    if (doneAction_) {
        doneAction_();
        return;
    }
    // Outside a reveal panel the lookup gives null, and without a doneAction_ the button then has
    // no effect.
    if (auto* reveal = revealController(*this)) reveal->setViewIsRevealed(false, true);
}

int64_t MVColorDetailViewController::numberOfSectionsInTableView(UITableView&) { return showFullScreenButton_ ? 4 : 2; }

int64_t MVColorDetailViewController::numberOfRowsInSection(UITableView&, int64_t section) {
    switch (section) {
        case Values: return 3;
        case Rovudi: return 2;
        case Links: return userColor_ ? 3 : 2;
        case FullScreen: return 1;
        default: return 0;
    }
}

std::string MVColorDetailViewController::titleForHeaderInSection(UITableView&, int64_t section) {
    return section == Rovudi ? "Rovudi" : "";
}

std::string MVColorDetailViewController::titleForFooterInSection(UITableView& table, int64_t section) {
    // The last section depends on the full-screen flag: the footer falls under section 3 when four
    // sections are shown and under section 1 when there are two.
    return section == numberOfSectionsInTableView(table) - 1 ? kColorScreensFooter : "";
}

std::string MVColorDetailViewController::valueText(IndexPath path) const {
    if (path.section == Rovudi) {
        auto cmyk = CMYKController::sharedCMYKController();
        // The profile name is answered before color_ is looked at, so this row has a text even
        // when no colour is set.
        if (path.row() == 0) return cmyk->currentCMYK().value_or("Default");
        std::array<int32_t, 4> values{};
        // The null test must come first, because the lookup reads the number from color_. No
        // colour and a failed lookup both show "--", which keeps them apart from a real result of
        // four zeros.
        if (!color_ || !cmyk->getCMYK(values, color_->veltoraNumber)) return "--";
        return stringWithFormat("%d   %d   %d   %d", values[0], values[1], values[2], values[3]);
    }
    if (!color_) return "";
    switch (path.row()) {
        case 0: {
            const LabTriple* lab = color_->veltoraLabD502();
            return stringWithFormat("%.2f   %.2f   %.2f", lab->L, lab->a, lab->b);
        }
        case 1: {
            const int* rgb = color_->veltorasRGB();
            return stringWithFormat("%d   %d   %d", rgb[0], rgb[1], rgb[2]);
        }
        // Row 2 lands here; keyPressed relies on that when it asks for IndexPath{Values, 2} to get
        // the HTML text.
        default: return color_->veltoraHTML;
    }
}

std::shared_ptr<UITableViewCell> MVColorDetailViewController::cellForRowAtIndexPath(UITableView& table, IndexPath path) {
    static const char* const identifiers[] = {"values", "cmyk", "userInfo", "fullscreen"};
    // Each section has its own reuse identifier because style, accessory and alignment are set
    // only when a cell is created. A shared identifier could hand a value row a Default cell, or
    // give the centred button a disclosure arrow. The clamp keeps the array index within 0 to 3.
    const std::string identifier = identifiers[std::clamp<int64_t>(path.section, 0, 3)];
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        const bool values = path.section == Values || path.section == Rovudi;
        cell = std::make_shared<UITableViewCell>(values ? UITableViewCellStyle::Value1 : UITableViewCellStyle::Default,
                                                 identifier);
        cell->textLabel()->setFont(UIFont::boldSystemFontOfSize(14));
        if (values) cell->detailTextLabel()->setFont(UIFont::systemFontOfSize(14));
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
        if (path.section == Links) cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        if (path.section == FullScreen) cell->textLabel()->setTextAlignment(UITextAlignment::Center);
    }
    static const char* const valueTitles[] = {"Lab", "sRGB", "HTML"};
    static const char* const cmykTitles[] = {"Profile", "CMYK"};
    static const char* const linkTitles[] = {"Harmonies", "Cross References", "Tags & Voice Memo"};
    // The clamp protects the three-entry title arrays; cmykTitles has only two entries, hence the
    // further limit to 1 where it is read.
    const size_t row = size_t(std::clamp<int64_t>(path.row(), 0, 2));
    switch (path.section) {
        case Values:
            cell->textLabel()->setText(valueTitles[row]);
            cell->detailTextLabel()->setText(valueText(path));
            break;
        case Rovudi:
            cell->textLabel()->setText(cmykTitles[std::min<size_t>(row, 1)]);
            cell->detailTextLabel()->setText(valueText(path));
            break;
        case Links: cell->textLabel()->setText(linkTitles[row]); break;
        default: cell->textLabel()->setText("Show Full Screen"); break;
    }
    return cell;
}

void MVColorDetailViewController::didSelectRowAtIndexPath(UITableView& table, IndexPath path) {
    switch (path.section) {
        case Values:
        case Rovudi:
            // Without a cell for the path there is nothing to point the menu at, so the remembered
            // row stays as it was.
            if (auto cell = table.cellForRowAtIndexPath(path)) {
                // The controller becomes first responder before the menu is shown so that the
                // menu's Copy can reach its canPerformAction and performAction.
                becomeFirstResponder();
                menuIndexPath_ = path;
                UIMenuController& menu = UIMenuController::sharedMenuController();
                menu.setTargetRect(cell->bounds(), cell.get());
                menu.setMenuVisible(true, true);
            }
            break;
        case Links: {
            std::shared_ptr<UIViewController> next;
            if (path.row() == 0) {
                auto harmonies = std::make_shared<MVColorHarmonyViewController>();
                harmonies->setColor(color_);
                next = harmonies;
            } else if (path.row() == 1) {
                auto references = std::make_shared<MVColorXRefViewController>();
                references->setColor(color_);
                next = references;
            } else if (textTagScreenMaker()) {
                // The maker's parameter is a weak_ptr, so handing over this controller as data
                // source does not by itself make the new screen an owner of it.
                next = textTagScreenMaker()(std::static_pointer_cast<MVColorDetailViewController>(sharedFromThis()));
            }
            // next is still null when the tags row is chosen with no maker installed, and then
            // nothing is pushed.
            if (auto* navigation = navigationController(); navigation && next) navigation->pushViewController(next, true);
            break;
        }
        case FullScreen: showFullScreenColor(); break;
        default: break;
    }
    // Selection only triggers an action here, so the highlight is removed whichever branch ran.
    table.deselectRowAtIndexPath(path, true);
}

// The action string must match the one in performAction, or the menu would offer a Copy that is
// passed on to the base class.
bool MVColorDetailViewController::canPerformAction(std::string_view action, UIResponder* sender) const {
    return action == "copy:" || UITableViewController::canPerformAction(action, sender);
}

void MVColorDetailViewController::performAction(std::string_view action, UIResponder* sender, UIEvent* event) {
    if (action == "copy:") copy();
    else UITableViewController::performAction(action, sender, event);
}

void MVColorDetailViewController::copy() {
    if (!menuIndexPath_) return;
    const IndexPath path = *menuIndexPath_;
    // The path is cleared before the cell is looked up, so one menu allows one copy, even if the
    // cell turns out to be missing and the clipboard stays unchanged.
    menuIndexPath_.reset();
    if (!isViewLoaded()) return;
    auto cell = tableView()->cellForRowAtIndexPath(path);
    // The text comes from the cell and not from valueText, so the clipboard gets exactly what the
    // row displays.
    if (cell && cell->detailTextLabel()) UIPasteboard::generalPasteboard()->setString(cell->detailTextLabel()->text());
}

bool MVColorDetailViewController::keyPressed(const UIKeyPress& key) {
    if (!isCopyKey(key)) return UITableViewController::keyPressed(key);
    // After a menu copy has cleared the path, the next Ctrl+C takes the second branch and copies
    // the HTML value. The key counts as handled even when there is no colour and nothing is
    // copied.
    if (menuIndexPath_) copy();
    else if (color_) UIPasteboard::generalPasteboard()->setString(valueText(IndexPath{Values, 2}));
    return true;
}

size_t MVColorDetailViewController::numberOfTagsInTextTagListController(TextTagListController*) {
    return userColor_ ? userColor_->textTags().size() : 0;
}

std::string MVColorDetailViewController::textTagListControllerTagAtIndex(TextTagListController*, size_t index) {
    if (!userColor_) return {};
    auto tags = userColor_->textTags();
    // The list is fetched anew for each call, so an index from before a removal can be past the
    // end; it yields an empty string.
    return index < tags.size() ? tags[index] : std::string();
}

void MVColorDetailViewController::textTagListControllerDidAddTag(TextTagListController*, const std::string& tag) {
    if (!userColor_) return;
    userColor_->addTextTag(tag);
    syncPalette();
}

void MVColorDetailViewController::textTagListControllerDidRemoveTag(TextTagListController*, const std::string& tag) {
    if (!userColor_) return;
    userColor_->removeTextTag(tag);
    syncPalette();
}

std::shared_ptr<CLVoiceMemo> MVColorDetailViewController::textTagListControllerVoiceMemoForSelection(TextTagListController*) {
    return userColor_ ? userColor_->voiceMemo() : nullptr;
}

// The recording screen gets the memo object from the method above, so only the sync remains to be
// done here.
void MVColorDetailViewController::textTagListControllerDidFinishRecordingVoiceMemo(TextTagListController*) { syncPalette(); }

void MVColorDetailViewController::syncPalette() {
    // A palette colour that belongs to no library is skipped without a sync.
    if (auto palette = userColor_ ? userColor_->userLibrary() : nullptr) palette->sync();
}

}  // namespace mv

// The palette strip's actions on the current palette as a whole: the action sheet and its rows,
// the settings, and the palette e-mail. While a sheet or a screen opened here covers the strip,
// the device-to-device main server is stopped; it runs again when that goes away.
#include "workspace/MVUserPalettesViewController.h"

#include "browsing/UIViewControllerInsert.h"
#include "devicelink/MVServer.h"
#include "onlinescreens/WEShareController.h"
#include "peerscreens/MyVeltoraPaletteClientController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/view/Window.h"
#include "settings/MVSettingsViewController.h"
#include "shell/DesktopOpening.h"
#include "shell/FourCharacterTag.h"
#include "shell/MVNetworkAlerts.h"
#include "shell/NSNetwork.h"
#include "shell/UIAlertViewBlocks.h"
#include "workspace/ImageChooserViewController.h"
#include "workspace/LayoutViewController.h"
#include "workspace/MVUserPalettePrinting.h"
#include "workspace/MainServerSwitch.h"
#include "workspace/PaletteEmail.h"
#include "workspace/UserPaletteDetailViewController.h"

namespace mv {

namespace {

// Marks the action sheet, so that the shared click handler can tell it from any other sheet that
// has the strip as delegate.
constexpr int kActionSheetTag = fourCharacterTag("acti");

// A title's position is its button index, from 0 for "Email Palette" to 7 for "Cancel", and the
// click handler compares that index with the MVPaletteAction constants. A title added or moved
// here needs the same change there.
const char* const kActionTitles[] = {"Email Palette",   "Share Palette",   "Print Palette", "Send to Other Device",
                                     "View in Layout", "Palette Details", "Clear Colors",  "Cancel"};

}  // namespace

void MVUserPalettesViewController::showAlert(const std::string& title, const std::string& message, bool stripIsDelegate) {
    std::weak_ptr<UIAlertViewDelegate> delegate;
    // The alert gets only a weak pointer to the strip. Without the flag it has no delegate, and a
    // tap on OK just closes it.
    if (stripIsDelegate) delegate = std::static_pointer_cast<MVUserPalettesViewController>(shared_from_this());
    std::make_shared<UIAlertView>(title, message, delegate, "OK")->show();
}

// Alerts from showAlert have OK as their only button, so there is nothing to decide here.
void MVUserPalettesViewController::alertViewClickedButtonAtIndex(UIAlertView&, int) {}

// The action sheet.

void MVUserPalettesViewController::processAction() {
    auto sheet = std::make_shared<UIActionSheet>(
        std::string(), std::static_pointer_cast<MVUserPalettesViewController>(shared_from_this()));
    for (const char* title : kActionTitles) sheet->addButtonWithTitle(title);
    // Cancel is the last button added, so its index is the count less one: 8 - 1 = 7.
    sheet->setCancelButtonIndex(sheet->numberOfButtons() - 1);
    sheet->setTag(kActionSheetTag);
    // Paired with the click handler, which runs the server again whichever button ends the sheet.
    stopMainServer();
    auto* reveal = revealController();
    // Shown over the root's view when that is loaded, otherwise over the strip's own view.
    sheet->showInView(reveal && reveal->isViewLoaded() ? reveal->view().get() : view().get());
}

void MVUserPalettesViewController::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, int buttonIndex) {
    // Comes before any check, so Cancel and unknown buttons bring the server back too. Actions
    // that open a covering screen stop it again themselves.
    runMainServer();
    // Sheets with another tag, the cancel button and indexes outside the action range, such as -1,
    // end here.
    if (sheet.tag() != kActionSheetTag || buttonIndex == sheet.cancelButtonIndex() || buttonIndex < 0 ||
        buttonIndex >= MVPaletteActionCancel + 1)
        return;
    switch (buttonIndex) {
    case MVPaletteActionEmail: shareByEmail(); break;
    case MVPaletteActionShare:
        // Sharing works over any connection, cellular included; without one the user gets the
        // alert, provided the application supplies the alerts object.
        if (NSNetwork::defaultNetwork()->canBeReached()) openShareScreen();
        else if (auto* alerts = applicationNetworkAlerts()) alerts->_showNoNetworkAlert();
        break;
    case MVPaletteActionPrint: printPalette(); break;
    case MVPaletteActionSendToDevice: {
        auto network = NSNetwork::defaultNetwork();
        // Sending to a device asks for more than sharing does: the network must be reachable and
        // not through the cellular link.
        if (network->canBeReached() && !network->canBeReachedViaCellNetwork()) sendToOtherDevice();
        else if (auto* alerts = applicationNetworkAlerts()) alerts->_showNoWirelessNetworkAlert();
        break;
    }
    case MVPaletteActionViewInLayout: openLayout(); break;
    case MVPaletteActionDetails: openPaletteDetails(); break;
    case MVPaletteActionClear:
        // The photo and the colours taken from it stay; nobody is told of a new current palette.
        if (auto palette = userPalette()) palette->removeAllUserColors();
        // As no change of palette is announced, the visible list has to be told to read its
        // colours again.
        if (auto list = currentColorListView()) list->reloadData();
        break;
    default: break;
    }
}

void MVUserPalettesViewController::openShareScreen() {
    auto palette = userPalette();
    auto* reveal = revealController();
    // Tested before the server is stopped, so leaving early does not strand it.
    if (!palette || !reveal) return;
    auto share = std::make_shared<WEShareController>(palette);
    // The photo goes along only if the photo tab is showing and the palette has one; on another
    // tab the palette is shared without it.
    share->setShareImage(_shouldShareImage() && palette->extractionImage() != nullptr);
    auto navigation = std::make_shared<UINavigationController>(share);
    // The share screen runs the server again when it leaves.
    stopMainServer();
    reveal->presentModalViewController(navigation, true);
}

void MVUserPalettesViewController::printPalette() {
    // The print code handles the server itself, so it is not stopped here.
    if (auto palette = userPalette()) printUserPalette(palette);
}
void MVUserPalettesViewController::sendToOtherDevice() {
    // The client keeps itself alive and stops and runs the main server itself.
    if (auto palette = userPalette()) std::make_shared<MyVeltoraPaletteClientController>()->beginTransactionForLibrary(palette);
}
void MVUserPalettesViewController::openLayout() {
    auto palette = userPalette();
    auto* reveal = revealController();
    // As with sharing, nothing has been stopped yet when the palette or the root is missing.
    if (!palette || !reveal) return;
    auto layout = std::make_shared<UINavigationController>(std::make_shared<LayoutViewController>(palette));
    // Stopped just before the layout screen covers the strip.
    stopMainServer();
    reveal->presentModalViewController(layout, true);
}

void MVUserPalettesViewController::openPaletteDetails() {
    // In the side pane; the server keeps running.
    auto palette = userPalette();
    auto* reveal = revealController();
    if (!palette || !reveal) return;
    auto details = std::make_shared<UINavigationController>(std::make_shared<UserPaletteDetailViewController>(palette));
    details->navigationBar()->setTintColor(UIColor::colorWithWhite(0.5f, 1));
    // The pane gets its content first and is opened afterwards, so it slides in with the new
    // palette's details.
    reveal->setRevealViewController(details);
    reveal->setViewIsRevealed(true, true);
}

void MVUserPalettesViewController::showSettings() {
    // Presented from the root, which stops the main server; the settings' Done runs it again.
    auto settings = std::make_shared<UINavigationController>(std::make_shared<MVSettingsViewController>());
    stopMainServer();
    if (auto* reveal = revealController()) reveal->presentModalViewController(settings, true);
}

// The e-mail.

bool MVUserPalettesViewController::_shouldShareImage() const {
    // The strip looks up the navigation controller it is inserted in and asks whether the
    // controller on view there is the photo tab. Outside such a container the answer is no.
    auto container = insertNavigationController(*this);
    return container && isShowingPhotoTab(container->viewController().get());
}

void MVUserPalettesViewController::shareByEmail() {
    // The mail account, the templates and the palette are checked in turn before the server is
    // stopped, so each early return leaves it running.
    if (!MFMailComposeViewController::canSendMail()) {
        showAlert(kCannotSendEmailTitle, kNoMailAccountMessage, false);
        return;
    }
    auto palette = userPalette();
    auto templates = PaletteEmailTemplates::read();
    if (!templates) {
        showAlert(kCannotSendEmailTitle, "The e-mail could not be written: its templates are missing or damaged.", false);
        return;
    }
    if (!palette) return;
    // Null when another tab is showing or the palette has no photo; the body is then written
    // without a picture.
    auto photo = _shouldShareImage() ? palette->extractionImage() : nullptr;
    auto composer = std::make_shared<MFMailComposeViewController>();
    // The strip is the composer's delegate, and its callback below undoes the server stop and the
    // status bar change made here.
    composer->setMailComposeDelegate(std::static_pointer_cast<MVUserPalettesViewController>(shared_from_this()));
    composer->setSubject(kPaletteEmailSubject);
    // The final true marks the body as HTML.
    composer->setMessageBody(paletteEmailBody(*palette, *templates, photo.get()), true);
    addPaletteEmailAttachments(*composer, *palette);
    stopMainServer();
    // The root presents the composer if there is one; otherwise the strip does so itself.
    if (auto* reveal = revealController()) reveal->presentModalViewController(composer, true);
    else presentModalViewController(composer, true);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default, true);
}

void MVUserPalettesViewController::mailComposeControllerDidFinishWithResult(MFMailComposeViewController& composer,
                                                                           MFMailComposeResult result,
                                                                           const std::optional<Error>& error) {
    // Server, status bar and composer are dealt with first for every result; only a failed send
    // goes on to an alert.
    runMainServer();
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    composer.dismissModalViewControllerAnimated(true);
    if (result != MFMailComposeResult::Failed) return;
    const std::string reason = error ? error->localizedDescription() : std::string();
    // Points into the error's own data, so it is good only while the error is; the path is copied
    // further down for use after this call.
    const std::string* path = nullptr;
    if (error)
        if (auto file = error->userInfo.find(kFilePathErrorKey); file != error->userInfo.end()) path = file->second.getString();
    // Without a stored file the user is told just the reason, which is empty when no error came
    // with the result.
    if (!path || path->empty()) {
        showAlert(kSendingEmailFailedTitle, reason, false);
        return;
    }
    // The message is written already: the user can take it to a mail program by hand, and must
    // know where to find it.
    const std::filesystem::path message = *path;
    // For a message at /mail/out/a.eml the text names "a.eml" and the folder /mail/out.
    auto alert = std::make_shared<UIAlertView>(
        kSendingEmailFailedTitle,
        reason + "\n\nThe message is kept as \"" + message.filename().string() + "\" in the folder " +
            message.parent_path().string() + ".",
        std::weak_ptr<UIAlertViewDelegate>(), "OK", std::vector<std::string>{kShowMessageFileTitle});
    // OK is the default button, so confirming the alert does not open a folder unasked.
    alert->setDefaultButtonIndex(alert->cancelButtonIndex());
    // The path is captured by value because the alert is answered after this method has returned.
    showWithCompletion(alert, [message](int index) {
        // Index 0 is OK, the cancel button; 1 is the extra button, which opens the folder holding
        // the message.
        if (index == 1) openFolderOrSayWhy(message.parent_path().string(), kShowMessageFileTitle);
    });
}

}  // namespace mv

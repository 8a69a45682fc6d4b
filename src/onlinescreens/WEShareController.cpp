/*
 * Runs the share form and the chain of requests behind "Publish": _publish() logs in, upload()
 * sends the palette, post() builds the addresses and then runs _doFacebook() and _doTwitter() one
 * after the other. Each step starts in the callback of the one before, holding the screen weakly,
 * so the chain stops when the screen is gone. Errors gather in sharingErrors_, and
 * _publishCompletedWithError() with forceFinish set ends the run. Until then interactionEnabled_
 * is false, which the fields and switches read whenever the table is reloaded.
 */
#include "onlinescreens/WEShareController.h"

#include "colormodel/palettes/CLUserLibrary.h"
#include "devicelink/MVServer.h"
#include "online/account/SMVeltora.h"
#include "online/facebook/Facebook.h"
#include "online/json/SMJSON.h"
#include "online/twitteraccount/SMTwitter.h"
#include "onlinescreens/NavigationBusyState.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controls/Switch.h"
#include "platform/ui/view/Application.h"
#include "shell/UISwitchTableViewCell.h"

namespace mv {

namespace {

constexpr const char* kTitle = "Share";
// The maker's web site, where published palettes have their pages.
constexpr const char* kPalettePageFormat =
    "http://www.veltora.com/pages/TORVEK_myveltora/torvekPaletteDetail.aspx?p_id=%d&p_type=p_detail";
constexpr const char* kPaletteImageFormat =
    "http://www.veltora.com/pages/TORVEK_myveltora/TORVEK_DisplayImg.aspx?oId=%d&iType=pltInspire";
constexpr const char* kHomePage = "http://www.veltora.com/";

// Puts the number in place of the first "%d": with 42 the page address ends in
// "p_id=42&p_type=p_detail". The format must contain "%d", since replace() throws when find() has
// found nothing.
std::string withID(const char* format, int32_t paletteID) {
    std::string text = format;
    const auto at = text.find("%d");
    return text.replace(at, 2, std::to_string(paletteID));
}

}  // namespace

WEShareController::WEShareController(std::shared_ptr<CLUserLibrary> userLibrary) : userLibrary_(std::move(userLibrary)) {
    setTitle(kTitle);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The switches start as the user last left them; _twitterChanged() and _facebookChanged()
    // write these keys.
    useTwitter_ = defaults.boolForKey(kPublishingUseTwitterKey);
    useFacebook_ = defaults.boolForKey(kPublishingUseFacebookKey);
    readBackAccount();
}

const std::shared_ptr<Facebook>& WEShareController::fb() {
    if (!fb_) fb_ = Facebook::sharedFacebookForAppId(kFacebookAppId);
    return fb_;
}

void WEShareController::viewDidLoad() {
    WECredentialsFormController::viewDidLoad();
    // The buttons belong to this screen's navigation item, so their handlers hold the screen
    // weakly; a strong pointer would make the screen keep itself alive.
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    auto self = [weak] { return std::static_pointer_cast<WEShareController>(weak.lock()); };
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Cancel", UIBarButtonItemStyle::Bordered, UITargetAction(sharedFromThis(), "_dismiss:", [self](UIResponder*, UIEvent*) {
            if (auto screen = self()) screen->_dismiss();
        })));
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Publish", UIBarButtonItemStyle::Bordered, UITargetAction(sharedFromThis(), "_publish:", [self](UIResponder*, UIEvent*) {
            if (auto screen = self()) screen->_publish();
        })));
    // Comes after the buttons are made, because the rule acts on the right one.
    applyCompletenessRule();
}

void WEShareController::viewWillAppear(bool animated) {
    WECredentialsFormController::viewWillAppear(animated);
    // The default style lasts while the screen is shown; leave() sets the black one.
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::Default, animated);
    _tryToShowKeyboard();
}

int64_t WEShareController::numberOfRowsInSection(UITableView&, int64_t section) {
    // Section 0 has the e-mail and password rows, sections 1 and 2 a switch each, and higher
    // sections none.
    return section == 0 ? 2 : section < 3 ? 1 : 0;
}

std::string WEShareController::titleForHeaderInSection(UITableView&, int64_t section) {
    static const char* const kHeaders[] = {"myVELTORA", "Facebook", "Twitter"};
    return section >= 0 && section < 3 ? kHeaders[section] : "";
}

std::shared_ptr<UITableViewCell> WEShareController::cellForRowAtIndexPath(UITableView& tableView, IndexPath indexPath) {
    if (indexPath.section == 0) return _cellForPelloryGroupAtRow(tableView, indexPath.row());
    return switchCell(tableView, indexPath.section == 1);
}

std::shared_ptr<UITableViewCell> WEShareController::switchCell(UITableView& tableView, bool facebook) {
    // Each network has its own identifier because a cell's handler is bound to one network when
    // the cell is made. With a shared identifier a reused Facebook cell could stand in the Twitter
    // row and change the wrong setting.
    const char* identifier = facebook ? "fb" : "twitter";
    auto cell = std::dynamic_pointer_cast<UISwitchTableViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    // The handler is added only to a new cell; adding it to a reused one as well would pile up
    // handlers.
    if (!cell) {
        cell = std::make_shared<UISwitchTableViewCell>(UITableViewCellStyle::Value1, identifier);
        std::weak_ptr<UIViewController> weak = sharedFromThis();
        cell->switchView()->addTarget(
            sharedFromThis(), facebook ? "_facebookChanged:" : "_twitterChanged:",
            [weak, facebook](UIResponder* sender, UIEvent*) {
                auto self = std::static_pointer_cast<WEShareController>(weak.lock());
                auto* toggle = dynamic_cast<UISwitch*>(sender);
                if (!self || !toggle) return;
                if (facebook) self->_facebookChanged(*toggle);
                else self->_twitterChanged(*toggle);
            },
            UIControlEventValueChanged);
    }
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->textLabel()->setText(facebook ? "Post to Facebook" : "Post to Twitter");
    // Set on reused cells too, so that a reload brings the switch in line with the current choice
    // and with interactionEnabled_.
    cell->switchView()->setOn(facebook ? useFacebook_ : useTwitter_);
    cell->switchView()->setEnabled(interactionEnabled_);
    return cell;
}

void WEShareController::_facebookChanged(UISwitch& sender) {
    useFacebook_ = sender.isOn();
    // Stored at once and not at publishing, so the choice outlasts a "Cancel".
    UserDefaults::standardUserDefaults().setBool(useFacebook_, kPublishingUseFacebookKey);
}

void WEShareController::_twitterChanged(UISwitch& sender) {
    useTwitter_ = sender.isOn();
    UserDefaults::standardUserDefaults().setBool(useTwitter_, kPublishingUseTwitterKey);
}

void WEShareController::_setViewItemsAvailableToUser(bool available) {
    // The flag changes before reloadData(), since the cells made by the reload read it.
    interactionEnabled_ = available;
    // The keyboard leaves the disabled fields, so a return key cannot start a second publish.
    if (!available)
        if (auto responder = UIResponder::firstResponder()) responder->resignFirstResponder();
    setBarButtonsEnabled(*this, available);
    tableView()->reloadData();
}

void WEShareController::_dismiss() {
    // Holds the screen until leave() returns, as the dismissal may drop the last other reference
    // to it.
    auto keep = sharedFromThis();
    leave();
}

void WEShareController::leave() {
    if (auto server = MVServer::mainServer()) server->run();
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    dismissModalViewControllerAnimated(true);
}

void WEShareController::_publish() {
    auto keep = sharedFromThis();
    // Errors of an earlier try must go, or a retry that succeeds would still end with the alert
    // and stay open.
    sharingErrors_.clear();
    beginNavigationBusyState(*this, "   Publishing...");
    publishedPaletteURL_.reset();
    publishedImageURL_.reset();
    // From here the form is disabled until _publishCompletedWithError() is called with forceFinish
    // true, so a path that ends the run while the screen lives has to reach that call.
    _setViewItemsAvailableToUser(false);
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SMVeltora::veltora().loginWithEmail(credentials_.username, credentials_.password, [weak](const std::optional<Error>& error) {
        auto self = std::static_pointer_cast<WEShareController>(weak.lock());
        if (!self) return;
        // A failed login ends the run here, before anything is uploaded.
        if (error) return self->_publishCompletedWithError(error, true);
        self->upload();
    });
}

void WEShareController::upload() {
    // The photo goes along only when sharing it is switched on and the library has one; otherwise
    // the upload gets a null image.
    const bool withImage = shareImage_ && userLibrary_ && userLibrary_->extractionImage();
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SMVeltora::veltora().uploadUserPalette(
        userLibrary_ ? userLibrary_->dataInVeltoraRadezazUdavorFormat() : Data{}, userLibrary_ ? userLibrary_->name() : "",
        withImage ? userLibrary_->extractionImage() : nullptr, [weak](const std::optional<Error>& error, int32_t paletteID) {
            auto self = std::static_pointer_cast<WEShareController>(weak.lock());
            if (!self) return;
            // Without an uploaded palette there is no page to point to, so neither network is
            // tried.
            if (error) return self->_publishCompletedWithError(error, true);
            self->post(paletteID);
        });
}

void WEShareController::post(int32_t paletteID) {
    // The addresses are set before the posts start, because both posts read the page address and
    // the Facebook one also the image address.
    publishedPaletteURL_ = withID(kPalettePageFormat, paletteID);
    if (shareImage_ && userLibrary_ && userLibrary_->extractionImage())
        publishedImageURL_ = withID(kPaletteImageFormat, paletteID);
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    _doFacebook([weak](const std::optional<Error>& facebookError) {
        auto self = std::static_pointer_cast<WEShareController>(weak.lock());
        if (!self) return;
        // With forceFinish false a Facebook error is only noted, and Twitter still gets its turn.
        // If Facebook fails and Twitter succeeds, the closing call finds one error, shows one
        // alert and keeps the screen open.
        self->_publishCompletedWithError(facebookError, false);
        self->_doTwitter([weak](const std::optional<Error>& twitterError) {
            if (auto screen = std::static_pointer_cast<WEShareController>(weak.lock()))
                screen->_publishCompletedWithError(twitterError, true);
        });
    });
}

void WEShareController::_doFacebook(std::function<void(const std::optional<Error>&)> completion) {
    // A network that is switched off counts as done without error, so the chain goes straight on
    // to the next step.
    if (!useFacebook_) return completion(std::nullopt);
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    // Whatever the sign-in reports, the post is tried: a refused one fails with its own error.
    fb()->authorize({"read_stream", "publish_stream"}, [weak, completion](bool) {
        auto self = std::static_pointer_cast<WEShareController>(weak.lock());
        if (!self) return;
        const std::string page = self->publishedPaletteURL_.value_or("");
        Value::Dictionary attachment{
            {"name", Value(self->userLibrary_->name() + " : myVELTORA Palette : VELTORA")},
            {"href", Value(page)},
            {"caption", Value(std::string())},
            {"description", Value(std::string())},
        };
        // The media entry is added only when there is an image address, so a palette shared
        // without its photo is posted as text and link.
        if (self->publishedImageURL_) {
            Value::Dictionary media{
                {"type", Value(std::string("image"))}, {"href", Value(page)}, {"src", Value(*self->publishedImageURL_)}};
            attachment["media"] = Value(Value::Array{Value(std::move(media))});
        }
        Value::Dictionary link{{"text", Value(std::string("myVELTORA"))}, {"href", Value(std::string(kHomePage))}};
        FBParams params;
        // Both structures travel as JSON text inside one parameter each; a value that cannot be
        // written as JSON becomes an empty string.
        params.set("attachment", JSONRepresentation(Value(std::move(attachment))).value_or(""));
        params.set("action_links", JSONRepresentation(Value(Value::Array{Value(std::move(link))})).value_or(""));
        self->fb()->requestWithMethodName("stream.publish", std::move(params), "GET", {},
                                          [completion](const Value&, const std::optional<Error>& error) { completion(error); });
    });
}

void WEShareController::_doTwitter(std::function<void(const std::optional<Error>&)> completion) {
    if (!useTwitter_) return completion(std::nullopt);
    std::weak_ptr<UIViewController> weak = sharedFromThis();
    SMTwitter::twitter()->presentAuthorizationControllerFromViewController(
        sharedFromThis(), [weak, completion](const std::optional<std::string>&, bool authorized) {
            auto self = std::static_pointer_cast<WEShareController>(weak.lock());
            if (!self) return;
            // Twitter was asked for but not authorized, which counts as an error: the run ends
            // with the alert instead of closing the screen.
            if (!authorized) return completion(Error("Twitter", -1));
            // For a palette named "Dusk" the status is "Dusk : myVELTORA Palette : VELTORA", then
            // the page address on a second line.
            const std::string status =
                self->userLibrary_->name() + " : myVELTORA Palette : VELTORA\n" + self->publishedPaletteURL_.value_or("");
            SMTwitter::twitter()->updateStatus(status, [completion](const std::optional<Error>& error) { completion(error); });
        });
}

void WEShareController::_publishCompletedWithError(const std::optional<Error>& error, bool forceFinish) {
    auto keep = sharedFromThis();
    if (error) sharingErrors_.push_back(*error);
    if (!sharingErrors_.empty()) {
        // More steps follow, so the alert waits for the closing call; this way several errors
        // still give a single alert.
        if (!forceFinish) return;
        showPleaseTryAgainAlert("There was a problem publishing the palette.");
    }
    if (!forceFinish) return;
    _setViewItemsAvailableToUser(true);
    endNavigationBusyState(*this, kTitle);
    // Has to follow _setViewItemsAvailableToUser(true), which acts on the bar buttons without
    // looking at the credentials; the rule then has the last word on "Publish".
    applyCompletenessRule();
    // Comes last, when the form is usable again; after an error the screen stays and the user can
    // publish once more.
    if (sharingErrors_.empty()) leave();
}

}  // namespace mv

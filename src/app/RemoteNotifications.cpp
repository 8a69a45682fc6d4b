// Push notifications: the device token goes to the push registration, every payload is stored
// under Application Support/Notifications, and a text message or a palette image is offered in
// an alert; an accepted image is downloaded and becomes the current palette with its colours.
#include "app/myVELTORAAppDelegate.h"

#include "browsing/ACAlertView.h"
#include "colormodel/palettes/CLUserColor.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "online/push/MVAPNS.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/network/URLConnection.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "shell/FourCharacterTag.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace mv {

namespace {

// The first two tags tell the click handler which alert was answered; the last two let the HUD's
// layout callback find its subviews. A tag must be the same where it is set and where it is looked
// up.
constexpr int kMessageAlertTag = fourCharacterTag("msgg");
constexpr int kImageAlertTag = fourCharacterTag("imgg");
constexpr int kIndicatorTag = fourCharacterTag("indc");
constexpr int kLabelTag = fourCharacterTag("labl");

// An address with a scheme and something after it, free of spaces and control characters.
bool isValidAddress(const std::string& text) {
    // At least one character must stand on each side of the first colon, and the text must start
    // with a letter: "a:b" passes, "http:" and ":b" do not. An empty text has no colon, so text[0]
    // is never read from it.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    // The cast to unsigned matters: bytes of 0x80 and above, as in UTF-8 text, would be negative
    // in a signed char and be refused as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

// The download of one pushed image: the body, ended by the finish, a failure or the time-out.
class ImageDownload : public URLConnectionDelegate, public std::enable_shared_from_this<ImageDownload> {
public:
    using Completion = std::function<void(std::optional<Data>)>;
    // The completion runs once, with the body or with nothing. When no connection can be made it
    // runs before start returns, so a caller must have its state ready before calling.
    static void start(const std::string& address, Completion completion) {
        auto download = std::make_shared<ImageDownload>();
        download->completion_ = std::move(completion);
        URLRequest request(address);
        request.timeoutInterval = kPushImageTimeout;
        download->connection_ = URLConnection::connectionWithRequest(request, download);
        if (!download->connection_) return download->end(std::nullopt);
        // Also on the process clock, so that a host that stalls ends the wait however it stalls.
        std::weak_ptr<ImageDownload> weak = download;
        // The timer is held by the download, so its closure takes only a weak pointer; a strong
        // one would let the two keep each other alive.
        download->timer_ = Timer::scheduledTimer(kPushImageTimeout, false, [weak](Timer&) {
            if (auto self = weak.lock()) {
                logSystem("image: no answer in time");
                self->end(std::nullopt);
            }
        });
    }
    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) override { status_ = response.statusCode; }
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override { data_.insert(data_.end(), chunk.begin(), chunk.end()); }
    // Only status 200 yields the body. The page sent with a 404 is dropped, and so is a finish
    // without any response, where the status is still 0.
    void connectionDidFinishLoading(URLConnection&) override { end(status_ == 200 ? std::optional(data_) : std::nullopt); }
    void connectionDidFailWithError(URLConnection&, const Error& error) override {
        logSystemf("image: %s", error.localizedDescription().c_str());
        end(std::nullopt);
    }

private:
    // Every ending comes through here, and a set completion_ marks the download as still open. The
    // first ending wins: a time-out after a finish, or a failure caused by the cancel below, finds
    // it empty and returns.
    void end(std::optional<Data> data) {
        if (!completion_) return;
        // Invalidating the timer and cancelling the connection may drop the last other references
        // to this object; this one keeps it alive until the completion has returned.
        auto self = shared_from_this();
        if (timer_) timer_->invalidate();
        if (connection_) connection_->cancel();
        auto completion = std::move(completion_);
        // A moved-from std::function may still hold something, so it is emptied explicitly, and
        // before the call, so that a re-entrant end does nothing.
        completion_ = nullptr;
        completion(std::move(data));
    }

    Completion completion_;
    std::shared_ptr<URLConnection> connection_;
    std::shared_ptr<Timer> timer_;
    Data data_;
    int status_ = 0;
};

}  // namespace

std::string pushImageHost() {
    // A variable that is set but empty counts as unset and gives the default host.
    if (const char* host = std::getenv(kPushImageHostVariable); host && *host) return host;
    return kDefaultPushImageHost;
}

void myVELTORAAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const Data& token) {
    MVAPNS::apns().setDeviceToken(token);
    MVAPNS::apns().updateCurrentRegistrations();
}

void myVELTORAAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&, const Error& error) {
    logSystemf("remote notifications: %s", error.localizedDescription().c_str());
    // The old token is cleared before the registrations are updated, so the update does not run
    // with a token from an earlier success.
    MVAPNS::apns().setDeviceToken(std::nullopt);
    MVAPNS::apns().updateCurrentRegistrations();
}

void myVELTORAAppDelegate::applicationDidReceiveRemoteNotification(UIApplication&, const Value::Dictionary& payload) {
    // Storing comes first and its result is not used: a payload that cannot be written is still
    // shown, and one that arrives while the profiling display is on is stored without an alert.
    writeNotificationToDisk(payload);
    if (!isProfilingDisplay()) displayRemoteNotificationMessage(APNSMessage(payload));
}

std::filesystem::path myVELTORAAppDelegate::notificationsFolder() { return applicationSupportDirectory() / "Notifications"; }

bool myVELTORAAppDelegate::writeNotificationToDisk(const Value::Dictionary& payload) {
    Error error;
    const auto bytes = dataFromPropertyList(Value(payload), PropertyListFormat::Xml, &error);
    if (!bytes) {
        logSystemf("notification not stored: %s", error.localizedDescription().c_str());
        return false;
    }
    std::error_code ignored;
    // A failure here is not reported on its own; the write below then fails for want of the folder
    // and logs the reason.
    std::filesystem::create_directories(notificationsFolder(), ignored);
    const auto seconds = std::to_string(static_cast<int32_t>(static_cast<int64_t>(Clock::current().now().unixSeconds())));
    // Later payloads of the same second take the next free "SECONDS_NNNNNN.notif": listed by
    // name, they follow the first of their second and come before the next second's.
    auto path = notificationsFolder() / (seconds + ".notif");
    // With 1700000000.notif and 1700000000_000001.notif present, the loop tries n = 1, then n = 2,
    // and stops at 1700000000_000002.notif. An error from exists counts as "not there", so it ends
    // the loop instead of throwing.
    for (unsigned n = 1; std::filesystem::exists(path, ignored); ++n) {
        // Sixteen bytes hold the suffix up to eight digits: the underscore, 8 digits, 6 characters
        // of ".notif" and the terminating null.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%06u.notif", n);
        path = notificationsFolder() / (seconds + suffix);
    }
    if (!writeFileAtomically(path, *bytes, &error)) {
        logSystemf("notification not stored: %s", error.localizedDescription().c_str());
        return false;
    }
    return true;
}

// A payload of some other type has been stored by now but shows nothing.
void myVELTORAAppDelegate::displayRemoteNotificationMessage(const APNSMessage& message) {
    const auto type = message.type();
    if (type == "Messages")
        displayRemoteNotificationTextWithMessage(message);
    else if (type == "Images")
        displayRemoteNotificationImageWithMessage(message);
}

void myVELTORAAppDelegate::displayRemoteNotificationTextWithMessage(const APNSMessage& message) {
    auto alert = std::make_shared<ACAlertView>("You have received a message from VELTORA", message.alert().value_or(""),
                                               std::weak_ptr<UIAlertViewDelegate>{}, "Close");
    alert->setTag(kMessageAlertTag);
    // The message travels with the alert; the click handler reads it back as an APNSMessage, so
    // the type stored here must stay the same.
    alert->setUserData(message);
    // Without a usable address the alert has just its Close button and no delegate, as there is
    // nothing to act on.
    if (const auto url = message.URL(); url && isValidAddress(*url)) {
        alert->addButtonWithTitle("View");
        alert->setDelegate(weak_from_this());
    }
    alert->show();
}

void myVELTORAAppDelegate::displayRemoteNotificationImageWithMessage(const APNSMessage& message) {
    const std::string text = message.alert().value_or("");
    // No empty user palette means that the image will take the place of the current one, so the
    // text asks for consent and the button reads "OK" instead of "Install".
    const bool replace = !mainScreen_->firstEmptyUserPaletteIndex();
    auto alert = std::make_shared<ACAlertView>(
        "You have received an image from VELTORA",
        replace ? text + "\n\nWould you like to replace the current palette?" : text, weak_from_this(), "Cancel",
        std::vector<std::string>{replace ? "OK" : "Install"});
    alert->setTag(kImageAlertTag);
    alert->setUserData(message);
    alert->show();
}

// Answers both notification alerts. Cancel, a view that is not an ACAlertView, and user data of
// another type all end here without effect; the pointer form of any_cast gives null where the
// reference form would throw.
void myVELTORAAppDelegate::alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) {
    if (buttonIndex == alertView.cancelButtonIndex()) return;
    const auto* alert = dynamic_cast<ACAlertView*>(&alertView);
    const auto* message = alert ? std::any_cast<APNSMessage>(&alert->userData()) : nullptr;
    if (!message) return;
    // A modal view is dismissed before the address is opened or the image is fetched.
    if (auto root = window_ ? window_->rootViewController() : nullptr; root && root->modalViewController()) {
        if (auto server = MVServer::mainServer()) server->run();
        root->dismissModalViewControllerAnimated(true);
    }
    if (alertView.tag() == kMessageAlertTag) {
        if (const auto url = message->URL(); url && isValidAddress(*url)) UIApplication::sharedApplication().openURL(*url);
    } else if (alertView.tag() == kImageAlertTag) {
        // The empty palette is selected before the download because receivedImageWithInfo replaces
        // whichever palette is current. When none is empty the selection stays, and the current
        // palette is replaced as the alert announced.
        if (const auto index = mainScreen_->firstEmptyUserPaletteIndex()) mainScreen_->selectUserPaletteAtIndex(*index);
        processImageMessage(*message);
    }
}

// Shows the HUD and blocks interaction, then leaves it to `finish` to undo both. Every path from
// here must call `finish` exactly once, or the ignoring of events stays unbalanced.
void myVELTORAAppDelegate::processImageMessage(const APNSMessage& message) {
    extractionHUD()->showInView(window_.get(), 0);
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    const std::string uuid = message.UUID().value_or("");
    const std::string address = "http://" + pushImageHost() + "/myVELTORA.images/" + uuid + ".png";
    logSystemf("image: %s", address.c_str());

    std::weak_ptr<myVELTORAAppDelegate> weak = weak_from_this();
    auto finish = [weak](std::optional<ReceivedImage> info) {
        // Comes before the check of the weak pointer, so that the application takes events again
        // even if the delegate is gone.
        UIApplication::sharedApplication().endIgnoringInteractionEvents();
        auto self = weak.lock();
        if (!self) return;
        self->receivedImageWithInfo(info);
        self->extractionHUD()->dismiss();
    };
    const auto colors = message.colors().value_or(Value::Array{});
    // A message without colours or without a UUID fails at once, with no request sent; it goes
    // through `finish` like any other failure and ends in the error alert.
    if (colors.empty() || uuid.empty() || !isValidAddress(address)) return finish(std::nullopt);

    ImageDownload::start(address, [colors, finish](std::optional<Data> data) {
        // Decoding and the guide look-ups run off the main thread; the result comes back to it.
        DispatchQueue::global()->async([colors, finish, data = std::move(data)] {
            ReceivedImage info;
            if (data) info.image = UIImage::imageWithData(*data);
            if (info.image) {
                // Colours keep the order of the message. For each number the first fandeck that
                // knows it wins, and a number found in none is left out, so the result may be
                // shorter than the list sent.
                for (const Value& number : colors) {
                    const std::string text = number.toString();
                    for (const auto& fandeck : CLLibrary::veltoraFandecks())
                        if (auto color = fandeck->searchForColorInBookOrderWithNumber(text)) {
                            info.colors.push_back(color);
                            break;
                        }
                }
            }
            CLLibrary::purgeAll();
            DispatchQueue::main()->async([finish, info = std::move(info)] {
                // The decoded image alone decides success: with no colour found, the palette is
                // still installed with its image.
                finish(info.image ? std::optional(info) : std::nullopt);
            });
        });
    });
}

void myVELTORAAppDelegate::receivedImageWithInfo(const std::optional<ReceivedImage>& info) {
    if (!info || !info->image) {
        auto alert = std::make_shared<UIAlertView>(
            "Image installation Error",
            "There was an error installing the image you received from VELTORA. Please contact application support for help.",
            std::weak_ptr<UIAlertViewDelegate>{}, "OK");
        alert->show();
        return;
    }
    // This palette only carries the name, image and colours to the main screen. It must be handed
    // over before it is deleted, and the sync follows both steps so that one pass covers them.
    auto palette = CLUserLibrary::create();
    palette->setName(kPushedPaletteName);
    palette->setExtractionImage(info->image);
    for (const auto& color : info->colors) {
        auto entry = std::make_shared<CLUserColor>();
        entry->setColor(color);
        palette->addUserColor(entry);
    }
    mainScreen_->replaceCurrentPaletteWithPalette(palette);
    palette->deletePalette();
    CLUserLibrary::syncLibrariesThatNeedIt();
}

// Built on first use and kept, so later downloads show the same HUD.
const std::shared_ptr<UIHUDAlertView>& myVELTORAAppDelegate::extractionHUD() {
    if (extractionHUD_) return extractionHUD_;
    extractionHUD_ = std::make_shared<UIHUDAlertView>();
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    indicator->setTag(kIndicatorTag);
    // The layout callback moves the subviews but keeps their width and height, so both must have
    // their size before the HUD is laid out.
    indicator->sizeToFit();
    indicator->startAnimating();
    extractionHUD_->addSubview(indicator);
    auto label = std::make_shared<UILabel>();
    label->setTag(kLabelTag);
    label->setFont(UIFont::boldSystemFontOfSize(11));
    label->setTextColor(UIColor::whiteColor());
    label->setText("Downloading Image...");
    label->setOpaque(false);
    label->setBackgroundColor(UIColor::clearColor());
    label->sizeToFit();
    extractionHUD_->addSubview(label);
    extractionHUD_->sizeToFit();
    extractionHUD_->setDelegate(weak_from_this());
    return extractionHUD_;
}

// Centres the HUD in its superview; without a superview its position is left as it was.
void myVELTORAAppDelegate::HUDAlertViewWillShow(UIHUDAlertView& hud) {
    if (UIView* superview = hud.superview()) {
        const CGRect bounds = superview->bounds();
        hud.setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
    }
}

// Keeps the indicator 10 points below the top and the label 10 above the bottom, both centred
// across. In bounds of 160 by 100 from the origin, a label of 120 by 14 lands at x = 80 - 60 = 20
// and y = 100 - 10 - 14 = 76.
void myVELTORAAppDelegate::HUDAlertViewLayoutSubviews(UIHUDAlertView& hud) {
    const CGRect bounds = hud.bounds();
    if (UIView* indicator = hud.viewWithTag(kIndicatorTag)) {
        const CGRect frame = indicator->frame();
        indicator->setFrame(CGRectMake(CGRectGetMidX(bounds) - frame.size.width / 2, 10, frame.size.width, frame.size.height));
    }
    if (UIView* label = hud.viewWithTag(kLabelTag)) {
        const CGRect frame = label->frame();
        label->setFrame(CGRectMake(CGRectGetMidX(bounds) - frame.size.width / 2,
                                   bounds.size.height - 10 - frame.size.height, frame.size.width, frame.size.height));
    }
}

}  // namespace mv

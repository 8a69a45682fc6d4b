/*
 * Builds the upgrade offer's screen from fixed offsets and handles the icon's arrival and a press
 * of the install button. The constructor lays out the subviews, stretching the content box when
 * the release notes need it; make then wires both callbacks, which need a shared view to refer
 * back to. An arriving icon goes from the HTTP operation into the icon holder, while a press
 * passes the offer's address to the URL opener. A file-wide flag, shared by all upgrade views,
 * records whether that opening succeeded.
 */
#include "betasdk/TFUpgradeView.h"

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFApplicationInformation.h"
#include "betasdk/TFCommonView.h"
#include "betasdk/TFHTTPOperation.h"
#include "betasdk/TFNetworkManager.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/Application.h"

namespace mv::betasdk {

using namespace mv;

namespace {

// Outlives the view that set it: it stays true until the next view's constructor clears it.
bool gInstallOpened = false;

// Missing text gives an empty label, so absent offer fields leave the layout unchanged. The
// colours suit the content box; the dark strip's callers override them on the returned label.
std::shared_ptr<UILabel> label(UIView& parent, CGRect frame, const std::optional<std::string>& text, bool bold,
                               float size = 10) {
    auto view = std::make_shared<UILabel>(frame);
    view->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
    view->setText(text.value_or(""));
    view->setBackgroundColor(tf_content_grey());
    view->setTextColor(tf_text_grey());
    parent.addSubview(view);
    return view;
}

void line(UIView& parent, CGRect frame) {
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(UIColor::colorWithRed(0.77f, 0.77f, 0.77f, 1));
    parent.addSubview(view);
}

}  // namespace

bool TFUpgradeView::installOpened() { return gInstallOpened; }

std::shared_ptr<TFUpgradeView> TFUpgradeView::make(CGRect frame, const TFUpgradeOffer& offer) {
    auto view = std::make_shared<TFUpgradeView>(frame, offer);
    view->imageGetter_ = TFHTTPOperation::initWithURL(offer.iconUrl.value_or(""));
    if (view->imageGetter_) {
        // Weak, so a pending download does not keep a dismissed view alive; its result is then
        // dropped.
        std::weak_ptr<TFUpgradeView> weak = view;
        TFNetworkManager::sharedNetworkManager().addEventOperation(view->imageGetter_, [weak](const auto&) {
            if (auto self = weak.lock()) self->imageDownloaded();
        });
    }
    // A strong capture here would let the button, which the view owns, hold the view in turn.
    view->installButton_->addTarget(view, "upgradePressed:", [weak = std::weak_ptr(view)](UIResponder*, UIEvent*) {
        if (auto self = weak.lock()) self->upgradePressed();
    }, UIControlEventTouchUpInside);
    return view;
}

TFUpgradeView::TFUpgradeView(CGRect frame, const TFUpgradeOffer& offer) : UIScrollView(frame), plistUrl_(offer.plistUrl) {
    gInstallOpened = false;
    setBackgroundColor(UIColor::colorWithPatternImage(tf_sdk_image("bg_bluetile", "jpg")));
    const float W = frame.size.width, H = frame.size.height;

    auto strip = std::make_shared<UIView>(CGRectMake(0, 0, W, 20));
    const auto stripColour = tf_rgb255(25, 25, 25);
    strip->setBackgroundColor(stripColour);
    auto appIcon = std::make_shared<UIImageView>(UIImage::imageNamed("Icon"));
    appIcon->setFrame(CGRectMake(5, 5, 10, 10));
    strip->addSubview(appIcon);
    auto installed = label(*strip, CGRectMake(25, 5, W - 67, 10),
                           "Installed Version: " + TFApplicationInformation::getApplicationVersion(), false);
    installed->setTextColor(UIColor::whiteColor());
    installed->setBackgroundColor(stripColour);
    auto badge = std::make_shared<UIImageView>(tf_sdk_image("icon_updatealert", "png"));
    badge->setFrame(CGRectMake(W - 55, 5, 10, 10));
    strip->addSubview(badge);
    auto update = label(*strip, CGRectMake(W - 40, 5, 35, 10), "Update", false);
    update->setTextColor(tf_rgb255(223, 70, 26));
    update->setBackgroundColor(stripColour);
    addSubview(strip);

    // The box starts 15 below the 20-high strip and, at H - 50, leaves 15 free at the bottom: for
    // H = 460 it spans 35 to 445.
    box_ = std::make_shared<UIView>(CGRectMake(15, 35, W - 30, H - 50));
    box_->setBackgroundColor(tf_content_grey());
    box_->layer()->setCornerRadius(15);
    const float BW = box_->bounds().size.width;

    // Release notes taller than their room grow the box and let the view scroll.
    const float notesHeight =
        offer.releaseNotes ? sizeWithFont(*offer.releaseNotes, *UIFont::systemFontOfSize(10),
                                          CGSizeMake(BW - 48, 100000), UILineBreakMode::WordWrap)
                                 .height
                           : 0;
    // The notes start at 98 and end 12 above the lower rule, which sits 75 from the box's bottom:
    // 98 + 12 + 75 = 185. For H = 460 the room is 225, so the notes end at 323 and the rule is at
    // 335.
    const float room = (H - 50) - 185;
    float BH = H - 50, notesRoom = room;
    if (notesHeight > room) {
        const float grow = float(int(notesHeight - 137));
        BH = H - 50 + grow;
        notesRoom = notesHeight;
        setScrollEnabled(true);
        // Growing the content by as much as the box keeps the 15 margin below it.
        setContentSize(CGSizeMake(W, H + grow));
        box_->setFrame(CGRectMake(15, 35, BW, BH));
    }

    iconHolder_ = std::make_shared<UIImageView>(CGRectMake(12, 10, 60, 60));
    box_->addSubview(iconHolder_);
    label(*box_, CGRectMake(82, 10, BW - 100, 20), offer.title, true, 15);
    label(*box_, CGRectMake(82, 40, 41, 15), "Version:", true);
    label(*box_, CGRectMake(123, 40, 80, 15), offer.version, false);
    label(*box_, CGRectMake(82, 55, 48, 15), "Released:", true);
    label(*box_, CGRectMake(130, 55, 80, 15), offer.releaseDate, false);
    installButton_ = std::make_shared<UIButton>(CGRectMake(200, 45, 80, 25));
    installButton_->setBackgroundImage(tf_sdk_image("button_install", "png"), UIControlStateNormal);
    box_->addSubview(installButton_);
    line(*box_, CGRectMake(0, 79, BW, 2));
    label(*box_, CGRectMake(12, 90, 80, 10), "Release Notes:", true);
    // A text view, so the notes start at the top of their room, right under their caption; the
    // inset takes back the text view's own margin.
    releaseNotesView_ = std::make_shared<UITextView>(CGRectMake(4, 98, BW - 24, notesRoom));
    releaseNotesView_->setFont(UIFont::systemFontOfSize(10));
    releaseNotesView_->setText(offer.releaseNotes.value_or(""));
    releaseNotesView_->setBackgroundColor(tf_content_grey());
    releaseNotesView_->setTextColor(tf_text_grey());
    releaseNotesView_->setEditable(false);
    // The outer view does the scrolling, so this frame must hold the full height of the notes.
    releaseNotesView_->setScrollEnabled(false);
    releaseNotesView_->setContentInset({-8, -8, 0, 0});
    box_->addSubview(releaseNotesView_);
    line(*box_, CGRectMake(0, BH - 75, BW, 2));
    // Points at the offer's own fields, which stay valid while the constructor runs.
    const std::pair<const char*, const std::optional<std::string>*> details[] = {
        {"Company:", &offer.companyName}, {"Size:", &offer.size}, {"Built For:", &offer.builtFor}};
    // Counted from the box's bottom, so the rows move down with a grown box: they start 12 below
    // the rule, at BH - 63, BH - 48 and BH - 33.
    float y = BH - 63;
    for (const auto& [caption, value] : details) {
        label(*box_, CGRectMake(40, y, 50, 10), caption, true)->setTextAlignment(UITextAlignment::Right);
        label(*box_, CGRectMake(95, y, BW - 95, 10), *value, false);
        y += 15;
    }
    addSubview(box_);
}

void TFUpgradeView::upgradePressed() {
    // Only a successful opening blocks further presses; after a missing address or a failed
    // opening the button can be tried again.
    if (gInstallOpened) return;
    // Set before the address is opened, since that may send the application to the background:
    // TrialFrame::appSuspending skips its endSession call while this is set.
    TFAirTrafficController::sharedAirTrafficController()->setUpgrading(true);
    // The desktop's opener takes the offered address; the SDK downloads nothing itself.
    gInstallOpened = plistUrl_ && UIApplication::sharedApplication().openURL(*plistUrl_);
}

void TFUpgradeView::imageDownloaded() {
    // Taken before the operation is released below. Without an operation or a body the holder's
    // image is set to null.
    const auto body = imageGetter_ ? imageGetter_->responseBody() : std::nullopt;
    imageGetter_.reset();
    applicationIcon_ = body ? UIImage::imageWithData(*body) : nullptr;
    iconHolder_->setImage(applicationIcon_);
}

}  // namespace mv::betasdk

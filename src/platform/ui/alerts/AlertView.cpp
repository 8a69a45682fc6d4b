/*
 * Builds and lays out a centred box with a title, a scrolling message and buttons, and passes the
 * panel's events to a weakly held delegate. AlertPanel drives it: presenting calls makeButton for
 * each title, and layout passes call layoutBox. That method measures the texts first, limits the
 * message to the room left over, then places everything from the top down and sizes the box to
 * fit.
 */
#include "platform/ui/alerts/AlertView.h"

#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr float kWidth = 284;
constexpr float kMargin = 12;
constexpr float kButtonHeight = 43;
constexpr float kGap = 8;
// The least room kept between the box and the edges of the window's shown part.
constexpr float kOutside = 10;
}  // namespace

UIAlertView::UIAlertView(std::string title, std::string message, std::weak_ptr<UIAlertViewDelegate> delegate,
                         std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : AlertPanel(std::move(title)),
      message_(std::move(message)),
      messageLabel_(std::make_shared<UILabel>()),
      delegate_(std::move(delegate)) {
    box()->setBackgroundColor(UIColor::colorWithRed(0.05f, 0.12f, 0.3f, 0.92f));
    box()->layer()->setCornerRadius(8);
    box()->layer()->setBorderWidth(2);
    box()->layer()->setBorderColor(UIColor::colorWithWhite(1, 0.8f)->CGColorRef());
    titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
    titleLabel()->setTextColor(UIColor::whiteColor());
    messageLabel_->setBackgroundColor(nullptr);
    messageLabel_->setOpaque(false);
    messageLabel_->setFont(UIFont::systemFontOfSize(15));
    messageLabel_->setTextColor(UIColor::whiteColor());
    messageLabel_->setTextAlignment(UITextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    // The message scrolls when it is too long for the window.
    auto scroller = std::make_shared<UIScrollView>();
    scroller->setBackgroundColor(nullptr);
    scroller->setOpaque(false);
    scroller->setClipsToBounds(true);
    scroller->addSubview(messageLabel_);
    box()->addSubview(scroller);
    // The button must exist before its index is set, since setCancelButtonIndex turns an unknown
    // index into -1.
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

void UIAlertView::setMessage(std::string message) {
    message_ = std::move(message);
    messageLabel_->setText(message_);
    // The box's height depends on the message, so a new text needs the whole box laid out again.
    setNeedsLayout();
}

std::shared_ptr<UIButton> UIAlertView::makeButton(int index) {
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setBackgroundColor(index == cancelButtonIndex() ? UIColor::colorWithWhite(0.25f, 0.6f)
                                                            : UIColor::colorWithWhite(0.45f, 0.6f));
    button->layer()->setCornerRadius(6);
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(UIColor::colorWithWhite(1, 0.5f)->CGColorRef());
    return button;
}

void UIAlertView::layoutBox() {
    const float inner = kWidth - 2 * kMargin;
    const int n = numberOfButtons();
    // Two buttons share one row of 51, gap included; other counts stack, so three take 153.
    const float buttons = n == 0 ? 0 : n == 2 ? kButtonHeight + kGap : float(n) * (kButtonHeight + kGap);
    const CGSize title = titleLabel()->text().empty() ? CGSizeZero : titleLabel()->sizeThatFits(CGSizeMake(inner, 0));
    const CGSize message = message_.empty() ? CGSizeZero : messageLabel_->sizeThatFits(CGSizeMake(inner, 0));
    // The box stays inside the part of the window the user sees; a message too long for it scrolls.
    CGRect area = bounds();
    // The shown part is converted from window to panel coordinates, as the box's frame is set in
    // the panel. Without a window the panel's own bounds serve.
    if (UIWindow* w = window()) area = CGRectIntersection(area, convertRectFromView(WindowHost::shownBounds(*w), w));
    float messageRoom = message.height;
    if (message.height > 0) {
        // Everything in the box except the message. With a title 21 high and two buttons this is
        // 24 + 29 + 51 = 104; in an area 320 high the message may then take 320 - 20 - 104 = 196,
        // and a message of 300 scrolls within that.
        const float fixed = 2 * kMargin + (title.height > 0 ? title.height + kGap : 0) + buttons;
        // A long message keeps at least kButtonHeight of room, even where the box then outgrows
        // the area; a shorter message keeps its own height.
        messageRoom = std::min(message.height, std::max(kButtonHeight, area.size.height - 2 * kOutside - fixed));
    }
    float y = kMargin;
    titleLabel()->setFrame(title.height > 0 ? CGRectMake(kMargin, y, inner, title.height) : CGRectZero);
    if (title.height > 0) y += title.height + kGap;
    // The scroller has no field of its own and is reached through the label. The cast holds only
    // while the label stays in the UIScrollView the constructor put it in.
    auto* scroller = static_cast<UIScrollView*>(messageLabel_->superview());
    if (message.height > 0) {
        scroller->setFrame(CGRectMake(kMargin, y, inner, messageRoom));
        // The label keeps its full height inside the scroller, and the content size matches it;
        // the difference from messageRoom is what can be scrolled.
        messageLabel_->setFrame(CGRectMake(0, 0, inner, message.height));
        scroller->setContentSize(CGSizeMake(inner, message.height));
        y += messageRoom + kGap;
    } else {
        scroller->setFrame(CGRectZero);
    }
    // Two buttons side by side, the cancel button on the left; more, one above the other with
    // the cancel button last.
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (i != cancelButtonIndex()) order.push_back(i);
    if (cancelButtonIndex() >= 0) {
        if (n == 2) order.insert(order.begin(), cancelButtonIndex());
        else order.push_back(cancelButtonIndex());
    }
    for (size_t k = 0; k < order.size(); ++k) {
        auto button = buttonAtIndex(order[k]);
        // Button views exist only after the panel has been presented, so a layout before that
        // finds none.
        if (!button) continue;
        if (n == 2) {
            // Half of 260 less the gap is 126, so the buttons start at 12 and 146 and the second
            // ends at 272, one margin short of the box's edge.
            float w = (inner - kGap) / 2;
            button->setFrame(CGRectMake(kMargin + float(k) * (w + kGap), y, w, kButtonHeight));
        } else {
            button->setFrame(CGRectMake(kMargin, y, inner, kButtonHeight));
            y += kButtonHeight + kGap;
        }
    }
    // The loop leaves y alone for a shared row, so its height is added once here.
    if (n == 2) y += kButtonHeight + kGap;
    // Each row left a gap below it; the last gap gives way to the bottom margin. In the example of
    // 104 and 196, y ends at 296 and the height is 300, which leaves 10 above and below in 320.
    const float height = y - kGap + kMargin;
    // Centres in the shown area rather than the panel, rounding down so that the box starts on
    // whole coordinates.
    box()->setFrame(CGRectMake(std::floor(area.origin.x + (area.size.width - kWidth) / 2),
                               std::floor(area.origin.y + (area.size.height - height) / 2), kWidth, height));
}

void UIAlertView::clickedButtonAtIndex(int index) {
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
}
void UIAlertView::willPresent() {
    if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
}
void UIAlertView::didPresent() {
    if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}
void UIAlertView::willDismissWithButtonIndex(int index) {
    if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, index);
}
void UIAlertView::didDismissWithButtonIndex(int index) {
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

}  // namespace mv

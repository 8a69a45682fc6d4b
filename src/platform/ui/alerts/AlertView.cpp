#include "platform/ui/alerts/AlertView.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr float kWidth = 284;
constexpr float kMargin = 12;
constexpr float kButtonHeight = 43;
constexpr float kGap = 8;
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
    box()->addSubview(messageLabel_);
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(std::move(cancelButtonTitle)));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

void UIAlertView::setMessage(std::string message) {
    message_ = std::move(message);
    messageLabel_->setText(message_);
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
    float inner = kWidth - 2 * kMargin;
    float y = kMargin;
    for (auto& label : {titleLabel(), messageLabel_}) {
        if (label->text().empty()) {
            label->setFrame(CGRectZero);
            continue;
        }
        CGSize size = label->sizeThatFits(CGSizeMake(inner, 0));
        label->setFrame(CGRectMake(kMargin, y, inner, size.height));
        y += size.height + kGap;
    }
    // Two buttons side by side, the cancel button on the left; more, one above the other with
    // the cancel button last.
    int n = numberOfButtons();
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (i != cancelButtonIndex()) order.push_back(i);
    if (cancelButtonIndex() >= 0) {
        if (n == 2) order.insert(order.begin(), cancelButtonIndex());
        else order.push_back(cancelButtonIndex());
    }
    for (size_t k = 0; k < order.size(); ++k) {
        auto button = buttonAtIndex(order[k]);
        if (!button) continue;
        if (n == 2) {
            float w = (inner - kGap) / 2;
            button->setFrame(CGRectMake(kMargin + float(k) * (w + kGap), y, w, kButtonHeight));
        } else {
            button->setFrame(CGRectMake(kMargin, y, inner, kButtonHeight));
            y += kButtonHeight + kGap;
        }
    }
    if (n == 2) y += kButtonHeight + kGap;
    float height = y - kGap + kMargin;
    CGRect b = bounds();
    box()->setFrame(CGRectMake(std::floor((b.size.width - kWidth) / 2), std::floor((b.size.height - height) / 2), kWidth,
                               height));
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

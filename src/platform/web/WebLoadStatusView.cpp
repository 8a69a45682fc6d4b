/*
 * Shows one of two states, loading or failed, as a centred block over a white background.
 * showLoading and showFailure record the state in `failed_` and `retry_`, update the wheel, words
 * and button, unhide the view and ask for a layout. layoutSubviews then measures the words and
 * places the block from `failed_` and the button's hidden flag. A tap on the button runs the
 * stored `retry_`.
 */
#include "platform/web/WebLoadStatusView.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/UIColor.h"

#include <algorithm>
#include <cmath>

namespace mv {

std::shared_ptr<WebLoadStatusView> WebLoadStatusView::create(CGRect frame) {
    std::shared_ptr<WebLoadStatusView> view(new WebLoadStatusView(frame));
    view->addSubview(view->wheel_);
    view->addSubview(view->label_);
    view->addSubview(view->retryButton_);
    // Weak, since the view owns the button and the button its action: a strong pointer here would
    // keep the view alive for good.
    std::weak_ptr<WebLoadStatusView> weak = view;
    view->retryButton_->addTarget(UITargetAction("retry:", [weak](UIResponder*, UIEvent*) {
                                      auto self = weak.lock();
                                      if (!self || !self->retry_) return;
                                      // Run from a copy: the retry may call showLoading, which
                                      // clears `retry_` and would destroy the function while it
                                      // runs.
                                      auto retry = self->retry_;
                                      retry();
                                  }),
                                  UIControlEventTouchUpInside);
    return view;
}

WebLoadStatusView::WebLoadStatusView(CGRect frame)
    : UIView(frame), wheel_(std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray)),
      label_(std::make_shared<UILabel>()), retryButton_(UIButton::buttonWithType(UIButtonType::RoundedRect)) {
    setBackgroundColor(UIColor::whiteColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label_->setNumberOfLines(0);
    label_->setTextAlignment(UITextAlignment::Center);
    label_->setFont(UIFont::systemFontOfSize(15));
    label_->setTextColor(UIColor::colorWithWhite(0.3f, 1));
    label_->setBackgroundColor(nullptr);
    retryButton_->setTitle("Try Again", UIControlStateNormal);
    // A button of its own look: the type's white title alone would vanish on the white page.
    retryButton_->setTitleColor(UIColor::colorWithRed(0.2f, 0.31f, 0.52f, 1), UIControlStateNormal);
    retryButton_->setTitleColor(UIColor::colorWithRed(0.5f, 0.6f, 0.8f, 1), UIControlStateHighlighted);
    retryButton_->setBackgroundColor(UIColor::whiteColor());
    retryButton_->layer()->setCornerRadius(8);
    retryButton_->layer()->setBorderWidth(1);
    retryButton_->layer()->setBorderColor(UIColor::colorWithWhite(0.6f, 1)->CGColorRef());
    retryButton_->setHidden(true);
}

void WebLoadStatusView::showLoading(const std::string& text) {
    failed_ = false;
    retry_ = nullptr;
    label_->setText(text);
    wheel_->startAnimating();
    retryButton_->setHidden(true);
    setHidden(false);
    setNeedsLayout();
}

void WebLoadStatusView::showFailure(const std::string& text, std::function<void()> retry) {
    failed_ = true;
    retry_ = std::move(retry);
    label_->setText(text);
    wheel_->stopAnimating();
    // Asks the member, not the parameter, which has been moved from by now.
    retryButton_->setHidden(!retry_);
    setHidden(false);
    setNeedsLayout();
}

const std::string& WebLoadStatusView::text() const { return label_->text(); }

void WebLoadStatusView::layoutSubviews() {
    // The wheel (while loading), the words and the button, as one block in the middle.
    const CGRect b = bounds();
    // Leaves 20 points on each side, so 320 wide gives 280 for the words; a view narrower than 40
    // gives 0, not a negative width.
    const float width = std::max(0.0f, b.size.width - 40);
    const CGSize words = label_->sizeThatFits(CGSizeMake(width, 1000));
    const CGSize wheel = wheel_->frame().size;
    const bool waiting = !failed_;
    // The button's height and the gap above it. In a view 460 high, a failure with words 38 high
    // totals 98: the words start at 181, the button at 235, and 181 remain below.
    const float button = retryButton_->isHidden() ? 0 : 44 + 16;
    const float total = (waiting ? wheel.height + 12 : 0) + words.height + button;
    float y = std::floor((b.size.height - total) / 2);
    if (waiting) {
        wheel_->setFrame(CGRectMake(std::floor((b.size.width - wheel.width) / 2), y, wheel.width, wheel.height));
        y += wheel.height + 12;
    }
    label_->setFrame(CGRectMake(20, y, width, std::ceil(words.height)));
    y += std::ceil(words.height) + 16;
    retryButton_->setFrame(CGRectMake(std::floor((b.size.width - 140) / 2), y, 140, 44));
}

}  // namespace mv

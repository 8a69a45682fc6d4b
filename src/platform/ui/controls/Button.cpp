/*
 * Keeps titles, colours and images in maps keyed by control state, and shows the ones for the
 * current state through three subviews. The setters and the state changes end in updateContent,
 * which looks up the values, hands them to the subviews and requests layout; layoutSubviews then
 * places them from their actual content. The two info types also draw their own symbol in drawRect
 * and have a fixed size.
 */
#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
constexpr CGSize kInfoSize{18, 19};
}  // namespace

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto button = std::make_shared<UIButton>(CGRectZero, type);
    // Other types keep the zero frame until the caller sizes them.
    if (button->isInfo()) button->setFrame(CGRectMake(0, 0, kInfoSize.width, kInfoSize.height));
    return button;
}

UIButton::UIButton(CGRect frame, UIButtonType type)
    : UIControl(frame),
      type_(type),
      backgroundView_(std::make_shared<UIImageView>()),
      imageView_(std::make_shared<UIImageView>()),
      titleLabel_(std::make_shared<UILabel>()) {
    // A label starts out opaque with a white background, which would cover the background image.
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(15));
    titleLabel_->setTextAlignment(UITextAlignment::Center);
    titleColors_[UIControlStateNormal] = UIColor::whiteColor();
    // Subviews added later lie in front, so the background has to go in first.
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

// A null entry counts as absent, so setting a null image for a state brings the fallback back.
// Highlighted and selected together (1 | 4 = 5) tries 5, 1, 4, then 0; disabled and selected (6)
// tries 6, 0, 4, then 0, so a normal value wins over a selected one there.
template <typename T>
T UIButton::forState(const std::map<unsigned, T>& values, unsigned state) {
    // The exact state, then highlighted or selected alone, then normal.
    for (unsigned s : {state, state & UIControlStateHighlighted, state & UIControlStateSelected, 0u}) {
        auto found = values.find(s);
        if (found != values.end() && found->second) return found->second;
    }
    return T{};
}

void UIButton::setTitle(std::string title, unsigned state) {
    // titleForState accepts any entry it finds, so a stored empty string would block the fallback
    // to the normal title.
    if (title.empty()) titles_.erase(state);
    else titles_[state] = std::move(title);
    updateContent();
}

void UIButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned state) {
    titleColors_[state] = std::move(color);
    updateContent();
}

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state) {
    images_[state] = std::move(image);
    updateContent();
}

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state) {
    backgroundImages_[state] = std::move(image);
    updateContent();
}

// Repeats the search order of forState, which cannot serve here because a std::string has no null
// test.
std::string UIButton::titleForState(unsigned state) const {
    for (unsigned s : {state, state & UIControlStateHighlighted, state & UIControlStateSelected, 0u})
        if (auto found = titles_.find(s); found != titles_.end()) return found->second;
    return {};
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const { return forState(images_, state); }

void UIButton::setHighlighted(bool highlighted) {
    // The base class must store the flag first, since updateContent reads it back through state().
    UIControl::setHighlighted(highlighted);
    updateContent();
}

void UIButton::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    updateContent();
}

void UIButton::setSelected(bool selected) {
    UIControl::setSelected(selected);
    updateContent();
}

void UIButton::updateContent() {
    unsigned s = state();
    titleLabel_->setText(titleForState(s));
    titleLabel_->setTextColor(forState(titleColors_, s));
    imageView_->setImage(imageForState(s));
    backgroundView_->setImage(forState(backgroundImages_, s));
    // The new title or image may have another size, so the subviews need placing again.
    setNeedsLayout();
}

CGSize UIButton::sizeThatFits(CGSize) {
    if (isInfo()) return kInfoSize;
    CGSize image = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
    CGSize title = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
    CGSize background = backgroundView_->image() ? backgroundView_->image()->size() : CGSizeZero;
    // A 20 x 20 image, a 50 x 18 title and a 60 x 40 background give content of 70 x 20 and a
    // result of 70 x 40.
    CGSize content{image.width + title.width, std::max(image.height, title.height)};
    return {std::max(content.width, background.width), std::max(content.height, background.height)};
}

void UIButton::layoutSubviews() {
    CGRect b = bounds();
    backgroundView_->setFrame(b);
    CGSize image = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
    CGSize title = titleLabel_->text().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
    // The title gives way to the image: in bounds 100 wide, a 30 wide image leaves at most 70 for
    // the title. The inner max keeps the width from going negative when the image alone is wider
    // than the bounds.
    title.width = std::min(title.width, std::max(0.0f, b.size.width - image.width));
    // Image and title centred together, each centred vertically.
    float x = std::floor(b.origin.x + (b.size.width - image.width - title.width) / 2);
    const UIEdgeInsets& in = imageEdgeInsets_;
    // Centring within inset bounds moves the centre by half the difference of opposite insets, so
    // left 10 and right 0 shift the image by 5. Its size and the title's place do not change.
    imageView_->setFrame(CGRectMake(x + (in.left - in.right) / 2,
                                    std::floor(b.origin.y + (b.size.height - image.height) / 2) + (in.top - in.bottom) / 2,
                                    image.width, image.height));
    titleLabel_->setFrame(CGRectMake(x + image.width, std::floor(b.origin.y + (b.size.height - title.height) / 2), title.width,
                                     title.height));
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

void UIButton::drawRect(CGRect) {
    if (!isInfo()) return;
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // The round "i": a ring with a dot and a stem, dark grey or white.
    QColor ink = type_ == UIButtonType::InfoDark ? QColor(70, 70, 70) : QColor(Qt::white);
    if (isHighlighted()) ink = ink.lighter(150);
    CGRect b = bounds();
    // The 2 points taken off leave room for the outer half of the 1.5 point stroke. At 18 x 19 the
    // diameter is 16 and the circle starts at (1, 1.5).
    float d = std::min(b.size.width, b.size.height) - 2;
    CGRect circle = CGRectMake(b.origin.x + (b.size.width - d) / 2, b.origin.y + (b.size.height - d) / 2, d, d);
    context->setStrokeColor(ink);
    context->setFillColor(ink);
    context->setLineWidth(1.5f);
    context->strokeEllipseInRect(circle);
    float cx = CGRectGetMidX(circle), top = circle.origin.y;
    // Dot and stem scale with the diameter down the circle: at 16 the dot covers 3.2 to 5.6 from
    // the top and the stem 6.72 to 12.8.
    context->fillEllipseInRect(CGRectMake(cx - 1.2f, top + d * 0.2f, 2.4f, 2.4f));
    context->fillRect(CGRectMake(cx - 1, top + d * 0.42f, 2, d * 0.38f));
}

}  // namespace mv

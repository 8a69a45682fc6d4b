/*
 * Stores text attributes, measures the text and draws it aligned within the bounds. Each setter
 * goes through one helper that assigns the field and requests a redraw. On redraw,
 * textRectForBounds works out where the text goes and drawTextInRect paints it there, so the two
 * must agree on wrapping and minimum font size.
 */
#include "platform/ui/controls/Label.h"

#include <algorithm>

namespace mv {

UILabel::UILabel(CGRect frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(true);
    // A label redraws its text when its size changes rather than stretching the old picture.
    setContentMode(UIViewContentMode::Redraw);
}

namespace {
// Assigns without comparing, so setting an equal value still costs a redraw. Forwarding lets the
// setters move strings and pointers into the field.
template <typename T, typename U>
void change(UILabel& label, T& field, U&& value) {
    field = std::forward<U>(value);
    label.setNeedsDisplay();
}
}  // namespace

void UILabel::setText(std::string text) { change(*this, text_, std::move(text)); }
// A null font is replaced by the default, because measuring and drawing dereference font_ without
// a test.
void UILabel::setFont(std::shared_ptr<UIFont> font) { change(*this, font_, font ? std::move(font) : UIFont::systemFontOfSize(17)); }
void UILabel::setTextColor(std::shared_ptr<UIColor> color) { change(*this, textColor_, std::move(color)); }
void UILabel::setHighlightedTextColor(std::shared_ptr<UIColor> color) { change(*this, highlightedTextColor_, std::move(color)); }
void UILabel::setTextAlignment(UITextAlignment alignment) { change(*this, alignment_, alignment); }
void UILabel::setLineBreakMode(UILineBreakMode mode) { change(*this, lineBreakMode_, mode); }
void UILabel::setNumberOfLines(int lines) { change(*this, numberOfLines_, std::max(0, lines)); }
void UILabel::setAdjustsFontSizeToFitWidth(bool on) { change(*this, adjustsFontSize_, on); }
void UILabel::setMinimumFontSize(float size) { change(*this, minimumFontSize_, size); }
void UILabel::setBaselineAdjustment(UIBaselineAdjustment adjustment) { change(*this, baselineAdjustment_, adjustment); }
void UILabel::setShadowColor(std::shared_ptr<UIColor> color) { change(*this, shadowColor_, std::move(color)); }
void UILabel::setShadowOffset(CGSize offset) { change(*this, shadowOffset_, offset); }
void UILabel::setHighlighted(bool highlighted) { change(*this, highlighted_, highlighted); }

CGSize UILabel::sizeThatFits(CGSize size) {
    if (text_.empty()) return CGSizeZero;
    // A single line is measured at its natural width, whatever width the caller offers.
    if (!multiline()) return sizeWithFont(text_, *font_);
    // A width of zero or less means no limit, for which 1e6 stands in. The height is limited only
    // by a line count: 3 lines with a line height of 20 allow 60.
    float width = size.width > 0 ? size.width : 1e6f;
    float height = numberOfLines_ > 0 ? font_->lineHeight() * float(numberOfLines_) : 1e6f;
    return sizeWithFont(text_, *font_, CGSizeMake(width, height), UILineBreakMode::WordWrap);
}

CGRect UILabel::textRectForBounds(CGRect bounds) {
    CGSize size;
    if (multiline()) {
        size = sizeWithFont(text_, *font_, bounds.size, UILineBreakMode::WordWrap);
    } else {
        float minimum = adjustsFontSize_ ? minimumFontSize_ : 0;
        size = sizeWithFont(text_, *font_, minimum, nullptr, bounds.size.width, lineBreakMode_);
        // The height comes from the full-size font even if the text is shrunk to fit, so the
        // line's box does not change height with the text's length.
        size.height = std::ceil(font_->lineHeight());
    }
    // The text never counts as wider than the bounds, which keeps the alignment offsets from going
    // negative. Text 60 wide in bounds of 100 starts at 20 when centred and at 40 when
    // right-aligned.
    size.width = std::min(size.width, bounds.size.width);
    float x = bounds.origin.x;
    if (alignment_ == UITextAlignment::Center) x += (bounds.size.width - size.width) / 2;
    else if (alignment_ == UITextAlignment::Right) x += bounds.size.width - size.width;
    // Text taller than the bounds spills over equally at both ends: 30 in 20 starts 5 above.
    float y = bounds.origin.y + (bounds.size.height - size.height) / 2;
    return CGRectMake(x, y, size.width, size.height);
}

void UILabel::drawTextInRect(CGRect rect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context || text_.empty()) return;
    auto draw = [&](const std::shared_ptr<UIColor>& color, CGPoint offset) {
        context->setFillColor(color ? color->CGColorRef().get() : nullptr);
        CGRect r = CGRectOffset(rect, offset.x, offset.y);
        if (multiline()) {
            // Of the line break modes only character wrap is passed on for several lines; the
            // others are drawn as word wrap.
            drawInRect(text_, r, *font_, lineBreakMode_ == UILineBreakMode::CharacterWrap ? lineBreakMode_ : UILineBreakMode::WordWrap,
                       alignment_);
        } else {
            float minimum = adjustsFontSize_ ? minimumFontSize_ : 0;
            drawAtPoint(text_, r.origin, r.size.width, *font_, minimum, nullptr, lineBreakMode_, baselineAdjustment_);
        }
    };
    // The shadow is painted first so that the text covers it where they overlap.
    if (shadowColor_) draw(shadowColor_, CGPointMake(shadowOffset_.width, shadowOffset_.height));
    // The highlighted colour needs both the flag and a colour; otherwise the text colour is used,
    // and black if that is null.
    auto color = highlighted_ && highlightedTextColor_ ? highlightedTextColor_ : textColor_;
    draw(color ? color : UIColor::blackColor(), CGPointZero);
}

void UILabel::drawRect(CGRect) { drawTextInRect(textRectForBounds(bounds())); }

}  // namespace mv

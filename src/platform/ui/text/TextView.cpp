#include "platform/ui/text/TextView.h"

#include "platform/graphics/Pasteboard.h"
#include "platform/ui/view/Touch.h"

namespace mv {

namespace {
constexpr float kInset = 8;  // around the text
}  // namespace

UITextView::UITextView(CGRect frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    setBackgroundColor(UIColor::whiteColor());
    setContentMode(UIViewContentMode::Redraw);
}

void UITextView::setText(const std::string& text) {
    editing_.setText(text);
    setNeedsDisplay();
}

void UITextView::setFont(std::shared_ptr<UIFont> font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}

void UITextView::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = std::move(color);
    setNeedsDisplay();
}

void UITextView::setTextAlignment(UITextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UITextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable) resignFirstResponder();
}

bool UITextView::becomeFirstResponder() {
    auto delegate = delegate_.lock();
    return editing_.begin(
        *this, [&] { return !delegate || delegate->textViewShouldBeginEditing(*this); },
        [this] { return UIView::becomeFirstResponder(); },
        [&] {
            setNeedsDisplay();
            if (delegate) delegate->textViewDidBeginEditing(*this);
        });
}

bool UITextView::resignFirstResponder() {
    auto delegate = delegate_.lock();
    return editing_.end(
        *this, [&] { return !delegate || delegate->textViewShouldEndEditing(*this); },
        [this] { return UIView::resignFirstResponder(); },
        [&] {
            setNeedsDisplay();
            if (delegate) delegate->textViewDidEndEditing(*this);
        });
}

bool UITextView::keyPressed(const UIKeyPress& key) {
    auto keep = sharedFromThis();
    auto delegate = delegate_.lock();
    auto allow = [&](NSRange r, const std::string& s) {
        return !delegate || delegate->textViewShouldChangeTextInRange(*this, r, s);
    };
    switch (editing_.apply(key, true, allow)) {
    case TextEditing::Outcome::Changed:
        setNeedsDisplay();
        if (delegate) delegate->textViewDidChange(*this);
        return true;
    case TextEditing::Outcome::Moved: setNeedsDisplay(); return true;
    case TextEditing::Outcome::Refused: return true;
    case TextEditing::Outcome::Return:
    case TextEditing::Outcome::Ignored: break;
    }
    return UIView::keyPressed(key);
}

bool UITextView::canPerformAction(std::string_view action, UIResponder*) const {
    return action == "copy:" && !editing_.qText().isEmpty();
}

void UITextView::performAction(std::string_view action, UIResponder*, UIEvent*) {
    if (action == "copy:") UIPasteboard::generalPasteboard()->setString(text());
}

void UITextView::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (!touches.empty() && CGRectContainsPoint(bounds(), (*touches.begin())->locationInView(this))) becomeFirstResponder();
}

void UITextView::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect area = CGRectInset(bounds(), kInset, kInset);
    context->setFillColor(textColor_ ? textColor_->qColor() : QColor(Qt::black));
    drawInRect(text(), area, *font_, UILineBreakMode::WordWrap, alignment_);
}

}  // namespace mv

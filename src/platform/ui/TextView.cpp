/*
 * Shows and edits text of several lines. Keys go to the shared state in editing_, which asks the
 * delegate before a change; the outcome decides whether to redraw, tell the delegate or pass the
 * key on. Focus changes ask the delegate first, then the base class, and are reported only when
 * both agree.
 */
#include "platform/ui/TextView.h"

#include "platform/graphics/Pasteboard.h"
#include "platform/ui/Touch.h"

namespace mv {

namespace {
constexpr float kInset = 8;  // around the text
}  // namespace

UITextView::UITextView(CGRect frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    setBackgroundColor(UIColor::whiteColor());
    // Redraw makes a change of size draw again, so the text wraps to the new width instead of the
    // old picture being stretched.
    setContentMode(UIViewContentMode::Redraw);
}

void UITextView::setText(const std::string& text) {
    editing_.setText(text);
    setNeedsDisplay();
}

void UITextView::setFont(std::shared_ptr<UIFont> font) {
    // drawRect dereferences font_ without a check, so null has to become the default font here.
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
    if (isFirstResponder()) return true;
    // Holds the view for the length of the call, since a delegate callback may drop its last other
    // owner.
    auto keep = sharedFromThis();
    auto delegate = delegate_.lock();
    if (!canBecomeFirstResponder() || (delegate && !delegate->textViewShouldBeginEditing(*this))) return false;
    if (!UIView::becomeFirstResponder()) return false;
    setNeedsDisplay();
    if (delegate) delegate->textViewDidBeginEditing(*this);
    return true;
}

bool UITextView::resignFirstResponder() {
    // A delegate asked whether editing may end may itself resign the responder.
    if (!isFirstResponder() || ending_) return true;
    ending_ = true;
    // Clears ending_ on each way out, a refusal included; left set, later calls would answer true
    // without ending anything.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{ending_};
    auto keep = sharedFromThis();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textViewShouldEndEditing(*this)) return false;
    if (!UIView::resignFirstResponder()) return false;
    setNeedsDisplay();
    if (delegate) delegate->textViewDidEndEditing(*this);
    return true;
}

bool UITextView::keyPressed(const UIKeyPress& key) {
    auto keep = sharedFromThis();
    auto delegate = delegate_.lock();
    auto allow = [&](NSRange r, const std::string& s) {
        return !delegate || delegate->textViewShouldChangeTextInRange(*this, r, s);
    };
    // Changed and Moved both redraw, but only Changed is reported. Refused counts as handled, so a
    // key the delegate turned down goes no further, while Return and Ignored go on to the base
    // class.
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
    // Bounds of 100 by 50 leave the text 84 by 34, starting at 8, 8.
    CGRect area = CGRectInset(bounds(), kInset, kInset);
    context->setFillColor(textColor_ ? textColor_->qColor() : QColor(Qt::black));
    drawInRect(text(), area, *font_, UILineBreakMode::WordWrap, alignment_);
}

}  // namespace mv

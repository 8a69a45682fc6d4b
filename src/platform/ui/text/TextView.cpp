/*
 * Shows wrapped text in a scroll view and edits it. The text is drawn by a subview, content_,
 * which calls back into drawText. Whatever alters the text or its look ends in textChanged(),
 * which asks for a redraw and a layout; layoutSubviews then measures the text, sizes content_ and
 * corrects the scroll offset. Keys and pastes ask the delegate through editing_ and report
 * textViewDidChange afterwards, whereas setText does neither.
 */
#include "platform/ui/text/TextView.h"

#include "platform/graphics/Pasteboard.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Touch.h"

#include <algorithm>

namespace mv {

namespace {
constexpr float kInset = 8;  // around the text
}  // namespace

// The text's own view, as tall as the wrapped text, which the text view scrolls.
class UITextView::Content : public UIView {
public:
    explicit Content(UITextView& owner) : owner_(owner) {
        setBackgroundColor(nullptr);
        setOpaque(false);
        setContentMode(UIViewContentMode::Redraw);
    }
    void drawRect(CGRect) override { owner_.drawText(); }

private:
    UITextView& owner_;  // owns this view
};

UITextView::UITextView(CGRect frame)
    : UIScrollView(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    setBackgroundColor(UIColor::whiteColor());
    // content_ has to exist before textChanged(), which dereferences it. A setFrame call made
    // while the base class is being built does not reach the override here, so it cannot come too
    // early.
    content_ = std::make_shared<Content>(*this);
    addSubview(content_);
    textChanged();
}

void UITextView::textChanged() {
    content_->setNeedsDisplay();
    setNeedsLayout();
}

void UITextView::setText(const std::string& text) {
    editing_.setText(text);
    textChanged();
}

void UITextView::setFont(std::shared_ptr<UIFont> font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    textChanged();
}

void UITextView::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = std::move(color);
    textChanged();
}

void UITextView::setTextAlignment(UITextAlignment alignment) {
    alignment_ = alignment;
    textChanged();
}

void UITextView::setFrame(CGRect frame) {
    UIScrollView::setFrame(frame);
    // A new width wraps the text differently, so its height must be measured again.
    textChanged();
}

void UITextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    const CGSize size = bounds().size;
    const float width = std::max(0.0f, size.width - 2 * kInset);
    // The huge height limit lets the text take as many lines as it needs. In a view 300 by 200 it
    // wraps at 300 - 16 = 284; text 400 tall then gives a content height of 416.
    const float height =
        sizeWithFont(text(), *font_, CGSizeMake(width, 1e6f), UILineBreakMode::WordWrap).height + 2 * kInset;
    setContentSize(CGSizeMake(size.width, height));
    // Short text still gets a content view that fills the text view, while the content size above
    // keeps the measured height, so there is nothing more to scroll.
    content_->setFrame(CGRectMake(0, 0, size.width, std::max(height, size.height)));
    // Text that got shorter leaves no offset past its end; at rest the text sits where the content
    // inset puts it (a negative inset takes the margin around the text back).
    if (isDragging() || isDecelerating()) return;
    const UIEdgeInsets inset = contentInset();
    const CGPoint first = CGPointMake(-inset.left, -inset.top), offset = contentOffset();
    // Not less than first.y, since std::clamp needs its limits in order. With insets of -8 above
    // and below, height 416 and a view 200 tall, first.y is 8 and last is 416 - 8 - 200 = 208;
    // with height 66 both are 8.
    const float last = std::max(first.y, height + inset.bottom - size.height);
    if (offset.y > last || offset.y < first.y || offset.x != first.x)
        setContentOffset(CGPointMake(first.x, std::clamp(offset.y, first.y, last)));
}

void UITextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable) resignFirstResponder();
}

bool UITextView::becomeFirstResponder() {
    auto delegate = delegate_.lock();
    return editing_.begin(
        *this, [&] { return !delegate || delegate->textViewShouldBeginEditing(*this); },
        [this] { return UIScrollView::becomeFirstResponder(); },
        [&] {
            textChanged();
            if (delegate) delegate->textViewDidBeginEditing(*this);
        });
}

bool UITextView::resignFirstResponder() {
    auto delegate = delegate_.lock();
    return editing_.end(
        *this, [&] { return !delegate || delegate->textViewShouldEndEditing(*this); },
        [this] { return UIScrollView::resignFirstResponder(); },
        [&] {
            textChanged();
            if (delegate) delegate->textViewDidEndEditing(*this);
        });
}

bool UITextView::keyPressed(const UIKeyPress& key) {
    // Keys reach a view in front of the window too; only the one being edited takes them.
    if (!isFirstResponder()) return UIScrollView::keyPressed(key);
    auto keep = sharedFromThis();
    // Holding the delegate here means the one asked in allow is also the one told of the change.
    auto delegate = delegate_.lock();
    auto allow = [&](NSRange r, const std::string& s) {
        return !delegate || delegate->textViewShouldChangeTextInRange(*this, r, s);
    };
    TextEditing::Outcome outcome;
    if (isCutKey(key)) {
        // The whole text, as the view copies it.
        UIPasteboard::generalPasteboard()->setString(text());
        outcome = editing_.removeAll(allow);
    } else {
        outcome = editing_.apply(key, true, allow);
    }
    switch (outcome) {
    case TextEditing::Outcome::Changed:
        textChanged();
        if (delegate) delegate->textViewDidChange(*this);
        return true;
    case TextEditing::Outcome::Moved: textChanged(); return true;
    case TextEditing::Outcome::Refused: return true;
    case TextEditing::Outcome::Return:
    case TextEditing::Outcome::Ignored: break;
    }
    return UIScrollView::keyPressed(key);
}

bool UITextView::canPerformAction(std::string_view action, UIResponder*) const {
    // The whole text is copied, as a text field's is.
    if (action == "copy:") return !editing_.qText().isEmpty();
    if (action == "paste:") return isFirstResponder() && UIPasteboard::generalPasteboard()->string().has_value();
    return false;
}

void UITextView::performAction(std::string_view action, UIResponder*, UIEvent*) {
    if (action == "copy:") {
        UIPasteboard::generalPasteboard()->setString(text());
        return;
    }
    // An action other than copy or paste and a pasteboard without a string both leave s empty and
    // end here.
    auto s = action == "paste:" ? UIPasteboard::generalPasteboard()->string() : std::nullopt;
    if (!s) return;
    auto keep = sharedFromThis();
    auto delegate = delegate_.lock();
    auto allow = [&](NSRange r, const std::string& replacement) {
        return !delegate || delegate->textViewShouldChangeTextInRange(*this, r, replacement);
    };
    if (editing_.insert(QString::fromStdString(*s), allow) != TextEditing::Outcome::Changed) return;
    textChanged();
    if (delegate) delegate->textViewDidChange(*this);
}

void UITextView::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (!touches.empty() && CGRectContainsPoint(bounds(), (*touches.begin())->locationInView(this))) becomeFirstResponder();
}

void UITextView::drawText() {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // The width must match the one layoutSubviews wrapped at, 284 in a view 300 wide; otherwise
    // the lines would not fit the measured height.
    CGRect area = CGRectInset(content_->bounds(), kInset, kInset);
    // The mark is painted first so that the text lies on top, and is as tall as the text, not as
    // the content view, which may be taller.
    if (isFirstResponder() && editing_.allSelected()) {
        context->setFillColor(QColor(181, 213, 255));
        context->fillRect(CGRectMake(area.origin.x, area.origin.y, area.size.width,
                                     sizeWithFont(text(), *font_, area.size, UILineBreakMode::WordWrap).height));
    }
    context->setFillColor(textColor_ ? textColor_->qColor() : QColor(Qt::black));
    drawInRect(text(), area, *font_, UILineBreakMode::WordWrap, alignment_);
}

}  // namespace mv

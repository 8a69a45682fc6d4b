/*
 * Shows, edits and draws one line of text. Typed keys, cuts and pastes go through editing_, which
 * asks allowChange and so the delegate; an accepted change then runs changed(), which redraws,
 * sends the control event and posts the notification. The clear button asks allowChange itself and
 * ends the same way. The setters skip the delegate and the events and just ask for a redraw. Tab
 * leaves the text alone and moves the keyboard along the window's reachable fields, sorted by
 * position.
 */
#include "platform/ui/text/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/view/Keys.h"
#include "platform/ui/view/Touch.h"
#include "platform/ui/view/Window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mv {

namespace {

// Inside the border, around the text.
UIEdgeInsets padding(UITextBorderStyle style) {
    switch (style) {
    case UITextBorderStyle::None: return {0, 0, 0, 0};
    case UITextBorderStyle::Line: return {2, 2, 2, 2};
    case UITextBorderStyle::Bezel: return {3, 3, 3, 3};
    case UITextBorderStyle::RoundedRect: return {4, 8, 4, 8};
    }
    return {};
}

// Every text field under `view`, in tree order.
void collectFields(UIView& view, std::vector<UITextField*>& out) {
    if (auto* field = dynamic_cast<UITextField*>(&view)) out.push_back(field);
    for (const auto& sub : view.subviews()) collectFields(*sub, out);
}

// Shown, enabled and in front at its middle: a field the user could click.
bool reachable(UITextField& field, UIWindow& window) {
    // A hidden, transparent or disabled ancestor rules the field out as much as its own state
    // does. The walk stops before the window, whose own state is not looked at.
    for (UIView* v = &field; v && v != &window; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0.01f || !v->isUserInteractionEnabled()) return false;
    if (!field.isEnabled()) return false;
    const CGRect inWindow = field.convertRectToView(field.bounds(), &window);
    // The hit may be a subview of the field, so the walk below goes up from it. A view lying over
    // the field's middle leads elsewhere and gives false; one that covers just an edge does not
    // matter.
    UIView* hit = window.hitTest(CGPointMake(CGRectGetMidX(inWindow), CGRectGetMidY(inWindow)), nullptr);
    for (UIView* v = hit; v; v = v->superview())
        if (v == &field) return true;
    return false;
}

}  // namespace

std::shared_ptr<UITextField> neighbouringTextField(UITextField& field, bool backward, bool wrap) {
    UIWindow* window = field.window();
    if (!window) return nullptr;
    std::vector<UITextField*> fields;
    collectFields(*window, fields);
    // The starting field stays even when it is not reachable itself, since its place in the order
    // is what the step below counts from.
    std::erase_if(fields, [&](UITextField* f) { return f != &field && !reachable(*f, *window); });
    auto origin = [window](UITextField* f) { return f->convertRectToView(f->bounds(), window).origin; };
    // Rows a few points apart in height still read left to right.
    std::stable_sort(fields.begin(), fields.end(), [&](UITextField* a, UITextField* b) {
        const CGPoint pa = origin(a), pb = origin(b);
        if (std::abs(pa.y - pb.y) > 4) return pa.y < pb.y;
        return pa.x < pb.x;
    });
    const auto at = std::find(fields.begin(), fields.end(), &field);
    if (at == fields.end() || fields.size() < 2) return nullptr;
    const ptrdiff_t index = at - fields.begin(), count = ptrdiff_t(fields.size());
    ptrdiff_t next = index + (backward ? -1 : 1);
    if (next < 0 || next >= count) {
        if (!wrap) return nullptr;
        // Adding count first keeps the remainder from being negative: with three fields, stepping
        // back from index 0 gives (-1 + 3) % 3 = 2, and stepping on from 2 gives (3 + 3) % 3 = 0.
        next = (next + count) % count;
    }
    return std::static_pointer_cast<UITextField>(fields[size_t(next)]->sharedFromThis());
}

UITextField::UITextField(CGRect frame)
    : UIControl(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    // With no border drawRect paints no background, so what lies behind must show through. Redraw
    // mode is needed because the border, the alignment and the clear button depend on the bounds.
    setOpaque(false);
    setContentMode(UIViewContentMode::Redraw);
}

void UITextField::setText(const std::string& text) {
    // The delegate is not asked and changed() is not run, so a change handler may call this
    // without setting off another round.
    editing_.setText(text);
    setNeedsDisplay();
}

void UITextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void UITextField::setFont(std::shared_ptr<UIFont> font) {
    // Null brings back the default, as sizeThatFits and drawRect use font_ without a check.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}

void UITextField::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = std::move(color);
    setNeedsDisplay();
}

void UITextField::setTextAlignment(UITextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
    clearButtonMode_ = mode;
    setNeedsDisplay();
}

bool UITextField::showsClearButton() const {
    if (editing_.text().empty()) return false;
    switch (clearButtonMode_) {
    case UITextFieldViewMode::Never: return false;
    case UITextFieldViewMode::WhileEditing: return isFirstResponder();
    case UITextFieldViewMode::UnlessEditing: return !isFirstResponder();
    case UITextFieldViewMode::Always: return true;
    }
    return false;
}

CGRect UITextField::clearButtonRectForBounds(CGRect b) const {
    constexpr float kSide = 19;
    // Six points from the right edge, centred in height and rounded down: bounds 200 by 30 at the
    // origin give x = 200 - 19 - 6 = 175 and y = floor(5.5) = 5.
    return CGRectMake(b.origin.x + b.size.width - kSide - 6, b.origin.y + std::floor((b.size.height - kSide) / 2), kSide, kSide);
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

// Editing.

bool UITextField::becomeFirstResponder() {
    // A strong reference for the whole call, so the delegate that is asked is also the one told,
    // even if setDelegate runs in between. The steps capture this local by reference, so they must
    // not be kept after begin returns.
    auto delegate = delegate_.lock();
    return editing_.begin(
        *this, [&] { return !delegate || delegate->textFieldShouldBeginEditing(*this); },
        [this] { return UIControl::becomeFirstResponder(); },
        [&] {
            setNeedsDisplay();
            if (delegate) delegate->textFieldDidBeginEditing(*this);
            sendActionsForControlEvents(UIControlEventEditingDidBegin);
        });
}

bool UITextField::resignFirstResponder() {
    auto delegate = delegate_.lock();
    return editing_.end(
        *this, [&] { return !delegate || delegate->textFieldShouldEndEditing(*this); },
        [this] { return UIControl::resignFirstResponder(); },
        [&] {
            setNeedsDisplay();
            if (delegate) delegate->textFieldDidEndEditing(*this);
            sendActionsForControlEvents(UIControlEventEditingDidEnd);
        });
}

bool UITextField::allowChange(NSRange range, const std::string& replacement) {
    auto delegate = delegate_.lock();
    return !delegate || delegate->textFieldShouldChangeCharactersInRange(*this, range, replacement);
}

void UITextField::changed() {
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    // Observers compare the sender with the field's own address.
    std::shared_ptr<UITextField> self = std::static_pointer_cast<UITextField>(weak_from_this().lock());
    // self is null for a field no shared_ptr owns; the notification is then posted without a
    // sender.
    NotificationCenter::defaultCenter().postNotification(UITextFieldTextDidChangeNotification, self);
}

bool UITextField::keyPressed(const UIKeyPress& key) {
    // Keys reach a field in front of the window too; only the one being edited takes them.
    if (!isFirstResponder()) return UIControl::keyPressed(key);
    // The delegate or an action target may drop the last outside reference to the field; this one
    // keeps it alive until the key is dealt with.
    auto keep = sharedFromThis();
    auto allow = [this](NSRange r, const std::string& s) { return allowChange(r, s); };
    if (isCutKey(key)) {
        // The whole text, as the field copies it.
        if (secure_) return true;
        // Copied before the delegate is asked, so a refused cut leaves the text both in the field
        // and on the pasteboard.
        UIPasteboard::generalPasteboard()->setString(text());
        if (editing_.removeAll(allow) == TextEditing::Outcome::Changed) changed();
        return true;
    }
    if ((key.key == Qt::Key_Tab || key.key == Qt::Key_Backtab) && !(key.modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        // Shift+Tab arrives as Backtab on most desktops, as Tab with Shift on some.
        const bool backward = key.key == Qt::Key_Backtab || (key.modifiers & Qt::ShiftModifier);
        // With wrap on, Tab from the last field goes to the first. The key counts as handled even
        // when there is no other field, so a plain Tab does not get into the text.
        if (auto next = neighbouringTextField(*this, backward, true)) next->becomeFirstResponder();
        return true;
    }
    switch (editing_.apply(key, false, allow)) {
    case TextEditing::Outcome::Changed: changed(); return true;
    case TextEditing::Outcome::Moved: setNeedsDisplay(); return true;
    case TextEditing::Outcome::Refused: return true;
    case TextEditing::Outcome::Return: {
        auto delegate = delegate_.lock();
        // The delegate may veto the event. No resign is called here; ending the edit is left to
        // whoever handles these two calls.
        if (!delegate || delegate->textFieldShouldReturn(*this)) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        return true;
    }
    case TextEditing::Outcome::Ignored: break;
    }
    return UIControl::keyPressed(key);
}

void UITextField::insertText(const std::string& text) {
    auto keep = sharedFromThis();
    if (editing_.insert(QString::fromStdString(text), [this](NSRange r, const std::string& s) { return allowChange(r, s); }) ==
        TextEditing::Outcome::Changed)
        changed();
}

bool UITextField::canPerformAction(std::string_view action, UIResponder*) const {
    // The whole text is copied: the field keeps no selection.
    if (action == "copy:") return !secure_ && !editing_.qText().isEmpty();
    if (action == "paste:") return isFirstResponder() && UIPasteboard::generalPasteboard()->string().has_value();
    return false;
}

void UITextField::performAction(std::string_view action, UIResponder*, UIEvent*) {
    if (action == "copy:") UIPasteboard::generalPasteboard()->setString(text());
    else if (action == "paste:")
        if (auto s = UIPasteboard::generalPasteboard()->string()) insertText(*s);
}

// Layout and drawing.

CGSize UITextField::sizeThatFits(CGSize) {
    UIEdgeInsets in = padding(borderStyle_);
    // The width stays as it is and the proposed size is ignored. A line height of 14.2 with
    // RoundedRect gives 15 + 4 + 4 = 23.
    return {bounds().size.width, std::ceil(font_->lineHeight()) + in.top + in.bottom};
}

CGRect UITextField::textRectForBounds(CGRect bounds) {
    CGRect area = UIEdgeInsetsInsetRect(bounds, padding(borderStyle_));
    // The text stops 4 points short of the clear button: in a RoundedRect field 200 wide the
    // button starts at 175, so the width is 175 - 4 - 8 = 163 instead of 184. A field too narrow
    // for both gets width 0 rather than a negative one.
    if (showsClearButton()) area.size.width = std::max(0.0f, clearButtonRectForBounds(bounds).origin.x - 4 - area.origin.x);
    return area;
}

void UITextField::endTrackingWithTouch(UITouch* touch, UIEvent*) {
    if (!touch) return;
    CGPoint point = touch->locationInView(this);
    // The negative inset widens the target from 19 to 31 points a side. A tap here empties the
    // text and returns before the field would become first responder.
    if (showsClearButton() && CGRectContainsPoint(CGRectInset(clearButtonRectForBounds(bounds()), -6, -6), point)) {
        auto keep = sharedFromThis();
        if (!allowChange(NSRange{0, size_t(editing_.qText().size())}, "")) return;
        editing_.setText("");
        changed();
        return;
    }
    if (CGRectContainsPoint(bounds(), point)) becomeFirstResponder();
}

QString UITextField::shownText() const {
    // One bullet for each UTF-16 unit, so that cursor() counts the same in the shown string as in
    // the text; a character of two units shows two bullets.
    return secure_ ? QString(editing_.qText().size(), QChar(0x2022)) : editing_.qText();
}

void UITextField::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect b = bounds();
    switch (borderStyle_) {
    case UITextBorderStyle::None: break;
    case UITextBorderStyle::Line:
    case UITextBorderStyle::Bezel:
        context->setFillColor(QColor(Qt::white));
        context->fillRect(b);
        context->setStrokeColor(borderStyle_ == UITextBorderStyle::Line ? QColor(Qt::black) : QColor(130, 130, 130));
        context->strokeRect(CGRectInset(b, 0.5f, 0.5f));
        break;
    case UITextBorderStyle::RoundedRect: {
        context->setFillColor(QColor(Qt::white));
        context->setStrokeColor(QColor(150, 150, 150));
        context->addRoundedRect(CGRectInset(b, 0.5f, 0.5f), 6);
        context->fillAndStrokePath();
        break;
    }
    }
    CGRect area = textRectForBounds(b);
    QString shown = shownText();
    bool placeholder = shown.isEmpty() && !placeholder_.empty();
    std::string line = placeholder ? placeholder_ : shown.toStdString();
    float width = sizeWithFont(line, *font_).width;
    float x = area.origin.x;
    if (alignment_ == UITextAlignment::Center) x += (area.size.width - width) / 2;
    else if (alignment_ == UITextAlignment::Right) x += area.size.width - width;
    float y = area.origin.y + (area.size.height - font_->lineHeight()) / 2;
    context->saveGState();
    // Long text must not run over the border or under the clear button. The clip has to be lifted
    // again before the button is drawn, since the button lies outside this area.
    context->clipToRect(area);
    const bool marked = isFirstResponder() && editing_.allSelected() && !placeholder;
    if (marked) {
        context->setFillColor(QColor(181, 213, 255));
        context->fillRect(CGRectMake(x, y, width, font_->lineHeight()));
    }
    context->setFillColor(placeholder ? QColor(178, 178, 178) : textColor_ ? textColor_->qColor() : QColor(Qt::black));
    drawAtPoint(line, CGPointMake(x, y), *font_);
    if (isFirstResponder() && !marked) {
        float at = x + sizeWithFont(shown.left(qsizetype(editing_.cursor())).toStdString(), *font_).width;
        context->setFillColor(QColor(66, 107, 242));
        // Held back to the last 2 points of the area, because the clip would hide the bar when the
        // text fills the field.
        context->fillRect(CGRectMake(std::min(at, area.origin.x + area.size.width - 2), y, 2, font_->lineHeight()));
    }
    context->restoreGState();
    if (showsClearButton()) {
        CGRect clear = clearButtonRectForBounds(b);
        context->setFillColor(QColor(178, 178, 178));
        context->fillEllipseInRect(clear);
        CGRect cross = CGRectInset(clear, 6, 6);
        context->setStrokeColor(QColor(Qt::white));
        context->setLineWidth(2);
        context->beginPath();
        context->moveToPoint(CGRectGetMinX(cross), CGRectGetMinY(cross));
        context->addLineToPoint(CGRectGetMaxX(cross), CGRectGetMaxY(cross));
        context->moveToPoint(CGRectGetMaxX(cross), CGRectGetMinY(cross));
        context->addLineToPoint(CGRectGetMinX(cross), CGRectGetMaxY(cross));
        context->strokePath();
    }
}

}  // namespace mv

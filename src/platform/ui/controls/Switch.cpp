/*
 * Draws an on/off switch of fixed size and flips it when a touch ends inside. Each frame passes
 * through setFrame, which keeps the origin and replaces the size. The state is changed before
 * value-changed is sent, so a handler reads the new value from isOn.
 */
#include "platform/ui/controls/Switch.h"

#include "platform/graphics/Font.h"
#include "platform/ui/view/Touch.h"

namespace mv {

namespace {
constexpr CGSize kNaturalSize{79, 27};
}  // namespace

UISwitch::UISwitch(CGRect frame) : UIControl(frame) {
    setOpaque(false);
    // The base constructor took the frame as given, since it cannot reach this class's override;
    // setting it again applies the fixed size.
    setFrame(frame);
}

void UISwitch::setFrame(CGRect frame) {
    frame.size = kNaturalSize;
    UIControl::setFrame(frame);
}

CGSize UISwitch::sizeThatFits(CGSize) { return kNaturalSize; }

void UISwitch::setOn(bool on, bool) {
    // Setting the same state again asks for no redraw.
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void UISwitch::endTrackingWithTouch(UITouch* touch, UIEvent* event) {
    if (!touch || !isPointInsideForTracking(touch->locationInView(this))) return;
    setOn(!on_);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}

void UISwitch::drawRect(CGRect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGRect b = CGRectInset(bounds(), 0.5f, 0.5f);
    float r = b.size.height / 2;
    context->setFillColor(on_ ? QColor(0, 127, 234) : QColor(Qt::white));
    context->setStrokeColor(QColor(150, 150, 150));
    context->addRoundedRect(b, r);
    context->fillAndStrokePath();
    // The knob at the end the switch points to; the word on the other side.
    float knobX = on_ ? b.origin.x + b.size.width - b.size.height : b.origin.x;
    // The 79 x 27 bounds become 78 x 26 after the inset, so the knob is 26 across: its left edge
    // is at 0.5 when off and at 52.5 when on.
    CGRect knob = CGRectMake(knobX, b.origin.y, b.size.height, b.size.height);
    context->setFillColor(QColor(245, 245, 245));
    context->fillEllipseInRect(knob);
    context->strokeEllipseInRect(knob);
    auto font = UIFont::boldSystemFontOfSize(15);
    // The word gets the 52 points the knob leaves free, from 0.5 when on and from 26.5 when off.
    CGRect text = on_ ? CGRectMake(b.origin.x, b.origin.y, b.size.width - b.size.height, b.size.height)
                      : CGRectMake(knob.origin.x + knob.size.width, b.origin.y, b.size.width - b.size.height, b.size.height);
    text.origin.y += (text.size.height - font->lineHeight()) / 2;
    context->setFillColor(on_ ? QColor(Qt::white) : QColor(120, 120, 120));
    drawInRect(on_ ? "ON" : "OFF", text, *font, UILineBreakMode::Clip, UITextAlignment::Center);
}

}  // namespace mv

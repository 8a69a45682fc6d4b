/*
 * Turns touches on a view into control events and sends each event to the registered actions.
 * touching_ gates the whole sequence: a touch that begins while the control is enabled sets it,
 * and the later handlers ignore touches without it. tracking_ only decides whether the tracking
 * hooks for subclasses are called, so control events keep flowing after a hook declines. The
 * handlers update the flags and the highlight before sending, and hold a strong reference to the
 * control meanwhile.
 */
#include "platform/ui/controls/Control.h"

#include "platform/ui/view/Application.h"
#include "platform/ui/view/Touch.h"

#include <algorithm>

namespace mv {

namespace {
// How far outside its bounds a tracked touch still counts as inside.
constexpr float kTrackingMargin = 70;
}  // namespace

UIControl::UIControl(CGRect frame) : UIView(frame) {}

void UIControl::addTarget(UITargetAction action, unsigned events) {
    // Existing entries are not searched, so adding the same action twice for an event sends it
    // twice.
    if (action.isEmpty() || events == 0) return;
    targets_.push_back({std::move(action), events});
}

void UIControl::removeTarget(const void* target, std::string_view action, unsigned events) {
    // Only the given event bits are cleared: an entry for touch down and up inside (0x41) loses
    // 0x40 and stays registered with 0x01. Entries left with no bits are then erased.
    for (auto& t : targets_)
        if (t.action.target() == target && (action.empty() || t.action.action() == action)) t.events &= ~events;
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

unsigned UIControl::allControlEvents() const {
    unsigned all = 0;
    for (auto& t : targets_) all |= t.events;
    return all;
}

std::vector<std::string> UIControl::actionsForTarget(const void* target, UIControlEvents event) const {
    std::vector<std::string> names;
    for (auto& t : targets_)
        if (t.action.target() == target && (t.events & event)) names.push_back(t.action.action());
    return names;
}

void UIControl::sendActionsForControlEvents(unsigned events, UIEvent* event) {
    // An action may remove targets or release the control.
    auto keep = sharedFromThis();
    // Iterating over a copy also means that an action removed by an earlier one is still sent in
    // this call, and one added meanwhile waits for the next.
    auto targets = targets_;
    // With all 32 bits set, bit <= events holds for every bit; the loop then ends because shifting
    // the top bit out gives 0.
    for (unsigned bit = 1; bit != 0 && bit <= events; bit <<= 1) {
        if (!(events & bit)) continue;
        for (auto& t : targets)
            if (t.events & bit) t.action.send(this, event);
    }
}

void UIControl::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

bool UIControl::beginTrackingWithTouch(UITouch&, UIEvent*) { return true; }
bool UIControl::continueTrackingWithTouch(UITouch&, UIEvent*) { return true; }
void UIControl::endTrackingWithTouch(UITouch*, UIEvent*) {}
void UIControl::cancelTrackingWithEvent(UIEvent*) {}

bool UIControl::isPointInsideForTracking(CGPoint point) {
    // A negative inset enlarges the rectangle: a control 100 wide accepts x from -70 up to 170.
    return CGRectContainsPoint(CGRectInset(bounds(), -kTrackingMargin, -kTrackingMargin), point);
}

void UIControl::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (!enabled_ || touches.empty()) return;
    auto keep = sharedFromThis();
    UITouch& touch = **touches.begin();
    touching_ = touchInside_ = true;
    tracking_ = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    unsigned events = UIControlEventTouchDown;
    // The repeat event comes in addition to touch down, so a second tap sends both (1 | 2 = 3).
    if (touch.tapCount() > 1) events |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesMoved(const TouchSet& touches, UIEvent* event) {
    if (!touching_ || touches.empty()) return;
    auto keep = sharedFromThis();
    UITouch& touch = **touches.begin();
    bool wasInside = touchInside_;
    touchInside_ = isPointInsideForTracking(touch.locationInView(this));
    setHighlighted(touchInside_);
    if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
    // The old and new inside flags pick the event. On a control 100 wide, moving from x 160 to 180
    // sends drag exit, on to 190 drag outside, and back to 150 drag enter.
    UIControlEvents e = touchInside_ ? (wasInside ? UIControlEventTouchDragInside : UIControlEventTouchDragEnter)
                                     : (wasInside ? UIControlEventTouchDragExit : UIControlEventTouchDragOutside);
    sendActionsForControlEvents(e, event);
}

void UIControl::touchesEnded(const TouchSet& touches, UIEvent* event) {
    if (!touching_ || touches.empty()) return;
    // Cleared before any hook or action runs, so an end or cancel arriving from within one of them
    // is ignored.
    touching_ = false;
    auto keep = sharedFromThis();
    UITouch& touch = **touches.begin();
    touchInside_ = isPointInsideForTracking(touch.locationInView(this));
    if (tracking_) endTrackingWithTouch(&touch, event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
    // Reset only after sending, so that actions can still read isTouchInside() for the touch that
    // ended.
    touchInside_ = false;
}

void UIControl::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    if (!touching_ || touches.empty()) return;
    touching_ = false;
    auto keep = sharedFromThis();
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    setHighlighted(false);
    touchInside_ = false;
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}

}  // namespace mv

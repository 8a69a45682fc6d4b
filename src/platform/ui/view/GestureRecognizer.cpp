/*
 * Turns the touches handed to a recogniser into state changes, and those into actions. The
 * subclasses judge movement, tap count and time, then report through setState, the one place that
 * cancels the view's touches, lets go of held ones and calls the targets. The base touchesBegan
 * records the touch and its starting point, which the later distance checks measure from, so an
 * override must call it. reset makes the recogniser ready for the next gesture without telling the
 * targets.
 */
#include "platform/ui/view/GestureRecognizer.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/view/Window.h"

#include <cmath>

namespace mv {

namespace {

// How far a tap may wander and still count as a tap.
constexpr float kTapMovement = 10;

// The set must not be empty, as its first element is read unchecked.
const UITouch& first(const TouchSet& touches) { return **touches.begin(); }

float distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

UIGestureRecognizer::~UIGestureRecognizer() = default;

// An empty action removes all of the target's entries.
void UIGestureRecognizer::removeTarget(const void* target, std::string_view action) {
    std::erase_if(targets_, [&](const UITargetAction& t) {
        return t.target() == target && (action.empty() || t.action() == action);
    });
}

// A gesture under way is cancelled through setState, so its targets hear of the end; an undecided
// one just stays Possible.
void UIGestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed))
        setState(UIGestureRecognizerState::Cancelled);
}

// The touch is held weakly, so once it is gone the answer is the zero point.
CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    auto touch = touch_.lock();
    return touch ? touch->locationInView(view) : CGPointZero;
}

void UIGestureRecognizer::touchesBegan(const TouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    touch_ = *touches.begin();
    start_ = first(touches).locationInView(nullptr);
    // Touches are held only while the gesture is undecided; one that arrives after it began is
    // not.
    holding_ = delaysTouchesBegan_ && state_ == UIGestureRecognizerState::Possible;
}

void UIGestureRecognizer::touchesMoved(const TouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesEnded(const TouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesCancelled(const TouchSet&, UIEvent*) {
    if (state_ == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Failed);
    else if (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Cancelled);
}

// Writes the state directly, so no action is sent and the window is not asked to release anything.
void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerState::Possible;
    holding_ = false;
}

void UIGestureRecognizer::stopHoldingTouches() {
    if (!holding_) return;
    // Cleared before calling the window, so a nested call returns at once.
    holding_ = false;
    if (view_)
        if (UIWindow* window = view_->window()) window->releaseHeldTouches();
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    // An action may drop the last outside reference, so this one keeps the recogniser alive to the
    // end. It must therefore be owned by a shared_ptr and not be in its destructor.
    auto keep = shared_from_this();
    state_ = state;
    bool recognised = state == UIGestureRecognizerState::Began || state == UIGestureRecognizerState::Ended;
    if (recognised && cancelsTouchesInView_ && view_)
        if (UIWindow* window = view_->window()) window->cancelTouchesForRecognizer(*this);
    // Failing lets the view have what was held back; recognising keeps it from the view for good.
    if (state == UIGestureRecognizerState::Failed || recognised) stopHoldingTouches();
    if (state == UIGestureRecognizerState::Failed || state == UIGestureRecognizerState::Possible) return;
    // A copy, since an action may add or remove targets during the loop.
    auto targets = targets_;
    for (auto& t : targets) t.send(nullptr, nullptr);
}

// Taps.

void UITapGestureRecognizer::touchesMoved(const TouchSet& touches, UIEvent*) {
    // Moving by 6 and 8 gives a distance of exactly 10 and still counts; 8 and 8 gives about 11.3
    // and fails.
    if (state() == UIGestureRecognizerState::Possible &&
        distance(first(touches).locationInView(nullptr), startLocation()) > kTapMovement)
        setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesEnded(const TouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerState::Possible) return;
    const UITouch& touch = first(touches);
    if (distance(touch.locationInView(nullptr), startLocation()) > kTapMovement) setState(UIGestureRecognizerState::Failed);
    else if (touch.tapCount() == numberOfTapsRequired) setState(UIGestureRecognizerStateRecognized);
}

// Long presses.

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { stopTimer(); }

void UILongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// Each new touch restarts the wait. The timer holds the recogniser weakly, so a pending press does
// not keep it alive.
void UILongPressGestureRecognizer::touchesBegan(const TouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    stopTimer();
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    timer_ = Timer::scheduledTimer(minimumPressDuration, false, [weak](Timer&) {
        auto self = std::static_pointer_cast<UILongPressGestureRecognizer>(weak.lock());
        if (!self) return;
        self->timer_.reset();
        if (self->state() == UIGestureRecognizerState::Possible) self->setState(UIGestureRecognizerState::Began);
    });
}

// allowableMovement matters only before the press begins; afterwards every move, however far,
// sends Changed.
void UILongPressGestureRecognizer::touchesMoved(const TouchSet& touches, UIEvent*) {
    if (state() == UIGestureRecognizerState::Possible) {
        if (distance(first(touches).locationInView(nullptr), startLocation()) > allowableMovement) {
            stopTimer();
            setState(UIGestureRecognizerState::Failed);
        }
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Changed);
    }
}

// With the default of 0.5 seconds, a touch lifted after 0.3 fails, and one lifted after the press
// began ends it.
void UILongPressGestureRecognizer::touchesEnded(const TouchSet&, UIEvent*) {
    stopTimer();
    if (state() == UIGestureRecognizerState::Possible) setState(UIGestureRecognizerState::Failed);
    else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed)
        setState(UIGestureRecognizerState::Ended);
}

void UILongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    stopTimer();
    UIGestureRecognizer::touchesCancelled(touches, event);
}

// The timer must stop first: with the state back at Possible, a leftover one would begin a gesture
// without a touch.
void UILongPressGestureRecognizer::reset() {
    stopTimer();
    UIGestureRecognizer::reset();
}

}  // namespace mv

#include "platform/ui/scroll/ScrollPanGestureRecognizer.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/scroll/ScrollView.h"

#include "platform/ui/view/Window.h"

#include <cmath>
#include <utility>

namespace mv {

namespace {

constexpr double kVelocityWindow = 0.1;

}  // namespace

UIScrollViewPanGestureRecognizer::~UIScrollViewPanGestureRecognizer() { stopTimer(); }

void UIScrollViewPanGestureRecognizer::stopTimer() {
    if (delayTimer_) delayTimer_->invalidate();
    delayTimer_.reset();
}

void UIScrollViewPanGestureRecognizer::touchesBegan(const TouchSet& touches, UIEvent* event) {
    // One finger drags; a second one changes nothing.
    if (scrollView_.isTracking()) return;
    setDelaysTouchesBegan(scrollView_.delaysContentTouches());
    UIGestureRecognizer::touchesBegan(touches, event);
    samples_.clear();
    addSample(**touches.begin());
    scrollView_.touchedDown();
    if (!isHoldingTouches()) return;
    heldTouch_ = *touches.begin();
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    delayTimer_ = Timer::scheduledTimer(kContentTouchDelay, false, [weak](Timer&) {
        auto self = std::static_pointer_cast<UIScrollViewPanGestureRecognizer>(weak.lock());
        if (!self) return;
        self->delayTimer_.reset();
        self->offerHeldTouchToContent();
        self->stopHoldingTouches();
    });
}

// The content hears of a held touch only when the scroll view lets it begin there.
void UIScrollViewPanGestureRecognizer::offerHeldTouchToContent() {
    auto touch = std::exchange(heldTouch_, nullptr);
    if (!touch || !isHoldingTouches()) return;
    UIView* content = touch->view();
    if (!content || content == &scrollView_ || scrollView_.touchesShouldBegin({touch}, nullptr, content)) return;
    if (UIWindow* window = touch->window()) window->withholdTouchFromView(*touch);
}

bool UIScrollViewPanGestureRecognizer::mayBegin(const UITouch& touch, CGPoint moved) {
    bool horizontal = std::abs(moved.x) >= std::abs(moved.y);
    // A move along an axis this view does not scroll is left to an enclosing scroll view.
    if (horizontal ? !scrollView_.canScrollHorizontally() : !scrollView_.canScrollVertically()) return false;
    UIView* content = touch.view();
    // Content that already has the touch keeps it unless it may be cancelled.
    if (content && content != &scrollView_ && !isHoldingTouches() &&
        (!scrollView_.canCancelContentTouches() || !scrollView_.touchesShouldCancelInContentView(content)))
        return false;
    return true;
}

void UIScrollViewPanGestureRecognizer::touchesMoved(const TouchSet& touches, UIEvent*) {
    const UITouch& touch = **touches.begin();
    addSample(touch);
    CGPoint p = touch.locationInView(nullptr);
    if (state() == UIGestureRecognizerState::Possible) {
        CGPoint moved = CGPointMake(p.x - startLocation().x, p.y - startLocation().y);
        if (std::hypot(moved.x, moved.y) < kHysteresis) return;
        if (!mayBegin(touch, moved)) {
            stopTimer();
            setState(UIGestureRecognizerState::Failed);
            return;
        }
        stopTimer();
        // The innermost scroll view that can take the drag has it; the others watching stand down.
        for (auto& other : touch.gestureRecognizers())
            if (other.get() != this && other->state() == UIGestureRecognizerState::Possible)
                if (auto pan = std::dynamic_pointer_cast<UIScrollViewPanGestureRecognizer>(other))
                    pan->setState(UIGestureRecognizerState::Failed);
        scrollView_.beginDragging(p, moved);
        setState(UIGestureRecognizerState::Began);
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        scrollView_.drag(p);
        setState(UIGestureRecognizerState::Changed);
    }
}

void UIScrollViewPanGestureRecognizer::touchesEnded(const TouchSet& touches, UIEvent*) {
    stopTimer();
    if (state() == UIGestureRecognizerState::Possible) offerHeldTouchToContent();
    addSample(**touches.begin());
    if (state() == UIGestureRecognizerState::Possible) {
        scrollView_.endTracking(CGPointZero, false);
        setState(UIGestureRecognizerState::Failed);
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        scrollView_.endTracking(velocity(), true);
        setState(UIGestureRecognizerState::Ended);
    }
}

void UIScrollViewPanGestureRecognizer::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    stopTimer();
    bool dragging = state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed;
    scrollView_.endTracking(CGPointZero, dragging);
    UIGestureRecognizer::touchesCancelled(touches, event);
}

void UIScrollViewPanGestureRecognizer::reset() {
    stopTimer();
    heldTouch_.reset();
    samples_.clear();
    UIGestureRecognizer::reset();
}

void UIScrollViewPanGestureRecognizer::addSample(const UITouch& touch) {
    samples_.push_back({touch.timestamp(), touch.locationInView(nullptr)});
    while (samples_.size() > 2 && samples_.back().time - samples_[1].time >= kVelocityWindow) samples_.pop_front();
}

CGPoint UIScrollViewPanGestureRecognizer::velocity() const {
    if (samples_.size() < 2) return CGPointZero;
    const Sample& last = samples_.back();
    const Sample* first = &samples_.front();
    for (const Sample& s : samples_)
        if (last.time - s.time <= kVelocityWindow) {
            first = &s;
            break;
        }
    double dt = last.time - first->time;
    if (dt <= 1e-6) return CGPointZero;
    return CGPointMake(float((last.point.x - first->point.x) / dt), float((last.point.y - first->point.y) / dt));
}

}  // namespace mv

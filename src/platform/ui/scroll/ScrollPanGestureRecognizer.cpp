#include "platform/ui/scroll/ScrollPanGestureRecognizer.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/scroll/PageFlick.h"
#include "platform/ui/scroll/ScrollView.h"

#include "platform/ui/view/PresentedFrames.h"
#include "platform/ui/view/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mv {

namespace {

// A wheel's finger lifts when no move has come for this long.
constexpr double kWheelRest = 0.1;

}  // namespace

// A drag by the wheel: where its finger is (it starts at the origin) and the timer that lifts it;
// the content may still move when it lifts.
struct UIScrollViewPanGestureRecognizer::Wheel {
    CGPoint finger{};
    std::shared_ptr<Timer> rest;
    PresentedFrames::Motion moving;
};

UIScrollViewPanGestureRecognizer::UIScrollViewPanGestureRecognizer(UIScrollView& scrollView) : scrollView_(scrollView) {}

UIScrollViewPanGestureRecognizer::~UIScrollViewPanGestureRecognizer() {
    stopTimer();
    if (wheel_ && wheel_->rest) wheel_->rest->invalidate();
}

void UIScrollViewPanGestureRecognizer::stopTimer() {
    if (delayTimer_) delayTimer_->invalidate();
    delayTimer_.reset();
}

void UIScrollViewPanGestureRecognizer::touchesBegan(const TouchSet& touches, UIEvent* event) {
    if (wheel_) endWheel();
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
        scrollView_.endTracking(samples_.velocity(), true);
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
    samples_.add(touch.timestamp(), touch.locationInView(nullptr));
}

// The wheel.

UIScrollViewPanGestureRecognizer* UIScrollViewPanGestureRecognizer::of(UIScrollView& scrollView) {
    return scrollView.pan_.get();
}

CGPoint UIScrollViewPanGestureRecognizer::strokeAlong(CGPoint distance) const {
    if (std::abs(distance.y) > std::abs(distance.x) && !scrollView_.canScrollVertically() && scrollView_.canScrollHorizontally())
        return CGPointMake(distance.y, distance.x);
    return distance;
}

bool UIScrollViewPanGestureRecognizer::scrollsAlong(CGPoint distance) const {
    distance = strokeAlong(distance);
    if (distance.x == 0 && distance.y == 0) return false;
    return std::abs(distance.x) > std::abs(distance.y) ? scrollView_.canScrollHorizontally() : scrollView_.canScrollVertically();
}

void UIScrollViewPanGestureRecognizer::scrollWheel(CGPoint distance, bool ended, bool momentum) {
    auto keep = scrollView_.weak_from_this().lock();
    const bool paging = scrollView_.isPagingEnabled();
    // The page turned when the fingers lifted.
    if (momentum && paging) return;
    distance = strokeAlong(distance);
    if (!wheel_) {
        // A finger on the content has it.
        if (scrollView_.isTracking() || !scrollView_.isScrollEnabled() || (distance.x == 0 && distance.y == 0)) return;
        scrollView_.touchedDown();
        wheel_ = std::make_unique<Wheel>();
        scrollView_.beginDragging(CGPointZero, distance);
        if (!wheel_) return;  // the delegate ended it
    }
    CGPoint finger = CGPointMake(wheel_->finger.x + distance.x, wheel_->finger.y + distance.y);
    if (!paging) {
        // Up to the edges and no further; content already past one is not pulled further out.
        const CGPoint start = scrollView_.dragOffsetStart_;
        const CGPoint minimum = scrollView_.minimumOffset(), maximum = scrollView_.maximumOffset();
        finger.x = std::clamp(finger.x, std::min(0.0f, start.x - maximum.x), std::max(0.0f, start.x - minimum.x));
        finger.y = std::clamp(finger.y, std::min(0.0f, start.y - maximum.y), std::max(0.0f, start.y - minimum.y));
    }
    wheel_->finger = finger;
    scrollView_.drag(wheel_->finger);
    if (!wheel_) return;
    if (ended) {
        endWheel();
        return;
    }
    if (wheel_->rest) wheel_->rest->invalidate();
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    wheel_->rest = Timer::scheduledTimer(kWheelRest, false, [weak](Timer&) {
        auto self = std::static_pointer_cast<UIScrollViewPanGestureRecognizer>(weak.lock());
        if (self && self->wheel_) self->endWheel();
    });
}

// The wheel's finger lifts without speed: the content stays where the strokes put it, and a
// paging view turns the page the strokes went towards.
void UIScrollViewPanGestureRecognizer::endWheel() {
    auto wheel = std::move(wheel_);
    if (wheel->rest) wheel->rest->invalidate();
    CGPoint velocity = CGPointZero;
    if (scrollView_.isPagingEnabled()) {
        auto flick = [](float moved) { return moved == 0 ? 0.0f : std::copysign(kPageFlickSpeed + 1, moved); };
        velocity = CGPointMake(flick(wheel->finger.x), flick(wheel->finger.y));
    }
    scrollView_.endTracking(velocity, true);
}

}  // namespace mv

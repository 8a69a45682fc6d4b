/*
 * Scrolls by moving the origin of the view's bounds, driven by a finger, an animation or the
 * run-on after a release. The pan recogniser calls touchedDown, then beginDragging and drag once a
 * drag starts, and endTracking at the lift. endTracking may start a deceleration and an animated
 * setContentOffset starts an animation; the two share motion_ and one repeating timer, so one
 * replaces the other. Offsets change through moveTo, which tells the observers and then the
 * delegate. Those callbacks can change the motion, so tick looks at motion_ again after moving the
 * content.
 */
#include "platform/ui/scroll/ScrollView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/scroll/PageFlick.h"
#include "platform/ui/scroll/ScrollPanGestureRecognizer.h"
#include "platform/ui/view/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mv {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
constexpr double kAnimationDuration = 0.3;
// The motion after a release is worked out in steps of a millisecond, whatever the frame rate.
constexpr double kStep = 0.001;
// The spring that snaps to a page or pulls the content back inside its edges (critically
// damped, per second).
constexpr float kSpring = 15;
// Slower than this (points per second) the content stops running on.
constexpr float kRestSpeed = 5;

double now() { return Clock::current().now().secondsSinceReferenceDate; }

// Offsets past an edge move half as far as the finger.
float rubberBand(float raw, float minimum, float maximum, bool bounces) {
    // With a minimum of 0, a raw offset of -40 shows as -20 when the view bounces and as 0 when it
    // does not.
    if (raw < minimum) return bounces ? minimum + (raw - minimum) / 2 : minimum;
    if (raw > maximum) return bounces ? maximum + (raw - maximum) / 2 : maximum;
    return raw;
}

// Two parabolas that meet at the middle: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
float easeInOut(double t) { return float(t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t)); }

// The run-on of one axis: offset x, speed v in points per second, and rate, the factor v keeps at
// each step. target is read only when snap is set.
struct AxisMotion {
    float x;
    float v;
    float minimum;
    float maximum;
    float rate;
    bool bounces;
    bool snap;
    float target;

    // One step; answers whether the axis still moves.
    bool step() {
        const float dt = float(kStep);
        bool outside = x < minimum || x > maximum;
        if (snap || (outside && bounces)) {
            float goal = snap ? target : (x < minimum ? minimum : maximum);
            // Ten points past the goal and at rest, a is -225 * 10 = -2250, so one step makes v
            // -2.25. The speed is updated first and the new speed moves x.
            float a = -kSpring * kSpring * (x - goal) - 2 * kSpring * v;
            v += a * dt;
            x += v * dt;
            // Both tests are needed: content passing through the goal at speed is near it but has
            // not settled.
            if (std::abs(x - goal) < 0.5f && std::abs(v) < 4 * kRestSpeed) {
                x = goal;
                v = 0;
                return false;
            }
            return true;
        }
        if (outside) {
            x = std::clamp(x, minimum, maximum);
            v = 0;
            return false;
        }
        v *= rate;
        x += v * dt;
        // Without bouncing the edge ends the run-on: v becomes 0 here and the test below reports
        // the axis at rest.
        if (!bounces && (x < minimum || x > maximum)) {
            x = std::clamp(x, minimum, maximum);
            v = 0;
        }
        // A bouncing axis that has just crossed an edge still counts as moving, however slow, so
        // that the next step's spring can bring it back.
        bool outsideNow = x < minimum || x > maximum;
        if (!outsideNow && std::abs(v) < kRestSpeed) {
            v = 0;
            return false;
        }
        return true;
    }
};

}  // namespace

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) {
    pan_ = std::make_shared<UIScrollViewPanGestureRecognizer>(*this);
    addGestureRecognizer(pan_);
}

UIScrollView::~UIScrollView() {
    if (timer_) timer_->invalidate();
}

// A delegate that was set comes first while it lives. setDelegate clears ownDelegate_, so once a
// set delegate is gone the answer is null, not the view itself.
std::shared_ptr<UIScrollViewDelegate> UIScrollView::delegate() const {
    if (auto d = delegate_.lock()) return d;
    // The subclass is its own delegate; it lives as long as this view.
    if (ownDelegate_) return std::shared_ptr<UIScrollViewDelegate>(std::shared_ptr<void>(), ownDelegate_);
    return nullptr;
}

void UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    ownDelegate_ = nullptr;
}

void UIScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

void UIScrollView::setDelaysContentTouches(bool on) { delaysContentTouches_ = on; }

CGPoint UIScrollView::minimumOffset() const { return CGPointMake(-contentInset_.left, -contentInset_.top); }

// Content 1000 high with a bottom inset of 50 in a view 400 high stops at 650. Content that fits
// gives the minimum, so the range is never inverted, as std::clamp requires.
CGPoint UIScrollView::maximumOffset() const {
    const CGSize size = bounds().size;
    const CGPoint minimum = minimumOffset();
    return CGPointMake(std::max(minimum.x, contentSize_.width + contentInset_.right - size.width),
                       std::max(minimum.y, contentSize_.height + contentInset_.bottom - size.height));
}

bool UIScrollView::canScrollHorizontally() const {
    return contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width || alwaysBounceHorizontal_;
}

bool UIScrollView::canScrollVertically() const {
    return contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height || alwaysBounceVertical_;
}

// Offsets.

void UIScrollView::moveTo(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    // A callback may drop the last reference to this view or change the list of observers, hence
    // the held pointer and the copy. Observers whose owner has gone are passed over.
    auto keep = weak_from_this().lock();
    auto observers = observers_;
    for (auto& o : observers)
        if (auto owner = o.ownerRef.lock()) o.call(*this);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

// A deceleration is left running: its next tick starts from the offset set here.
void UIScrollView::setContentOffset(CGPoint offset) {
    // An animation would take the offset back on its next frame.
    if (motion_ == Motion::Animation) endAnimation();
    moveTo(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // An animation that is replaced still reports its end to the delegate; a deceleration is
    // stopped without a callback.
    if (motion_ == Motion::Animation) endAnimation();
    else if (motion_ == Motion::Deceleration) stopMotion();
    animationFrom_ = contentOffset();
    animationTo_ = offset;
    animationStart_ = now();
    motion_ = Motion::Animation;
    startTimer();
}

namespace {

// The offset along one axis that shows [start, start + length) in a view of `visible` at `offset`,
// kept within [minimum, maximum].
float reveal(float offset, float visible, float start, float length, float minimum, float maximum) {
    // In a view of 200 at offset 100, a stretch from 350 to 400 ends past 300, so the offset
    // becomes 200. One longer than the view is shown from its start, and one already in sight
    // moves nothing.
    if (length > visible || start < offset) offset = start;
    else if (start + length > offset + visible) offset = start + length - visible;
    return std::clamp(offset, minimum, maximum);
}

}  // namespace

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    const CGRect b = bounds();
    const CGPoint minimum = minimumOffset(), maximum = maximumOffset();
    setContentOffset(CGPointMake(reveal(b.origin.x, b.size.width, rect.origin.x, rect.size.width, minimum.x, maximum.x),
                                 reveal(b.origin.y, b.size.height, rect.origin.y, rect.size.height, minimum.y, maximum.y)),
                     animated);
}

// Motion.

void UIScrollView::startTimer() {
    // Set even when the timer is already running, so that a new motion does not step through time
    // that passed before it began.
    motionTime_ = now();
    if (timer_) return;
    moving_.emplace();
    // The timer holds the view weakly, so a running motion does not keep it alive.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    timer_ = Timer::scheduledTimer(kFrameInterval, true, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<UIScrollView>(weak.lock())) self->tick();
    });
}

// Tells the delegate nothing; a caller that owes it a callback makes it afterwards.
void UIScrollView::stopMotion() {
    motion_ = Motion::None;
    decelerating_ = false;
    snapping_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    moving_.reset();
}

void UIScrollView::endAnimation() {
    // The state is cleared before the delegate hears, so an animation it starts from the callback
    // is not stopped here.
    stopMotion();
    bool top = std::exchange(scrollingToTop_, false);
    if (auto d = delegate()) {
        if (top) d->scrollViewDidScrollToTop(*this);
        else d->scrollViewDidEndScrollingAnimation(*this);
    }
}

void UIScrollView::tick() {
    auto keep = weak_from_this().lock();
    double t = now();
    if (motion_ == Motion::Animation) {
        double f = (t - animationStart_) / kAnimationDuration;
        // Compares with the same sum that sets the last fire date below, so a tick exactly at the
        // end finishes the animation whatever f rounds to.
        if (t >= animationStart_ + kAnimationDuration) {
            moveTo(animationTo_);
            endAnimation();
            return;
        }
        float e = easeInOut(f);
        moveTo(CGPointMake(animationFrom_.x + (animationTo_.x - animationFrom_.x) * e,
                           animationFrom_.y + (animationTo_.y - animationFrom_.y) * e));
        // The last frame falls on the animation's end, not up to a frame after it.
        if (motion_ == Motion::Animation && timer_)
            timer_->setFireDate(Date{std::min(t + kFrameInterval, animationStart_ + kAnimationDuration)});
        return;
    }
    if (motion_ != Motion::Deceleration) return;
    CGPoint offset = contentOffset();
    CGPoint minimum = minimumOffset(), maximum = maximumOffset();
    AxisMotion x{offset.x, velocity_.x, minimum.x, maximum.x, decelerationRate_, bounces_, snapping_, pageTarget_.x};
    AxisMotion y{offset.y, velocity_.y, minimum.y, maximum.y, decelerationRate_, bounces_, snapping_, pageTarget_.y};
    bool moving = true;
    // Only whole milliseconds are stepped; the rest stays in motionTime_ for the next tick. A
    // frame of 16.7 ms takes 16 steps and carries about 0.7 ms over.
    while (moving && motionTime_ + kStep <= t) {
        bool mx = x.step();
        // Both axes step before the results are joined; putting the calls inside the || would skip
        // y while x moves.
        bool my = y.step();
        moving = mx || my;
        motionTime_ += kStep;
    }
    // Stored before moveTo, whose callbacks may start a new motion with a velocity of its own.
    velocity_ = CGPointMake(x.v, y.v);
    moveTo(CGPointMake(x.x, y.x));
    if (moving || motion_ != Motion::Deceleration) return;
    stopMotion();
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}

// Dragging.

void UIScrollView::touchedDown() {
    tracking_ = true;
    // A finger on moving content holds it where it is.
    if (motion_ == Motion::Animation) endAnimation();
    else if (motion_ == Motion::Deceleration) stopMotion();
}

void UIScrollView::beginDragging(CGPoint touchInWindow, CGPoint moved) {
    dragging_ = true;
    dragTouchStart_ = touchInWindow;
    dragOffsetStart_ = contentOffset();
    dragX_ = canScrollHorizontally();
    dragY_ = canScrollVertically();
    // With the lock on, the axis of the larger first move keeps the whole drag; a tie goes to the
    // horizontal.
    if (directionalLockEnabled_ && dragX_ && dragY_) {
        bool horizontal = std::abs(moved.x) >= std::abs(moved.y);
        dragX_ = horizontal;
        dragY_ = !horizontal;
    }
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void UIScrollView::drag(CGPoint touchInWindow) {
    // Each offset is worked out from where the drag started, not added up move by move, so
    // rubber-banding does not build up. A drag from y 500 at offset 100 to y 460 gives 100 - (460
    // - 500) = 140.
    CGPoint offset = contentOffset();
    CGPoint minimum = minimumOffset(), maximum = maximumOffset();
    if (dragX_) offset.x = rubberBand(dragOffsetStart_.x - (touchInWindow.x - dragTouchStart_.x), minimum.x, maximum.x, bounces_);
    if (dragY_) offset.y = rubberBand(dragOffsetStart_.y - (touchInWindow.y - dragTouchStart_.y), minimum.y, maximum.y, bounces_);
    moveTo(offset);
}

// The offset of the page to settle on. With pages of 320, a drag from 320 released at 400 has f =
// 1.25: a flick forwards gives page 2 (640), a flick back or a slow release page 1 (320).
float UIScrollView::pageTarget(float offset, float start, float velocity, float page, float minimum,
                               float maximum) const {
    if (page <= 0) return std::clamp(offset, minimum, maximum);
    float startPage = std::round(start / page);
    float f = offset / page;
    float p = std::round(f);
    if (velocity > kPageFlickSpeed) p = std::floor(f) + 1;
    else if (velocity < -kPageFlickSpeed) p = std::ceil(f) - 1;
    // At most one page from where the drag began: from page 1, a forward flick at f = 2.4 asks for
    // page 3 and gets page 2.
    p = std::clamp(p, startPage - 1, startPage + 1);
    return std::clamp(p * page, minimum, maximum);
}

void UIScrollView::endTracking(CGPoint fingerVelocity, bool wasDragging) {
    tracking_ = false;
    // Content moves against the offset: a finger going up has a negative speed and raises the
    // offset. An axis the drag did not use gets none.
    CGPoint velocity = CGPointMake(dragX_ ? -fingerVelocity.x : 0, dragY_ ? -fingerVelocity.y : 0);
    if (!wasDragging) {
        // A finger that stopped the content and lifted without a drag lets it settle.
        dragOffsetStart_ = contentOffset();
        velocity = CGPointZero;
    }
    dragging_ = false;
    CGPoint offset = contentOffset();
    CGPoint minimum = minimumOffset(), maximum = maximumOffset();
    snapping_ = pagingEnabled_;
    if (snapping_) {
        CGSize page = bounds().size;
        pageTarget_ = CGPointMake(
            canScrollHorizontally() ? pageTarget(offset.x, dragOffsetStart_.x, velocity.x, page.width, minimum.x, maximum.x)
                                    : std::clamp(offset.x, minimum.x, maximum.x),
            canScrollVertically() ? pageTarget(offset.y, dragOffsetStart_.y, velocity.y, page.height, minimum.y, maximum.y)
                                  : std::clamp(offset.y, minimum.y, maximum.y));
    }
    bool outside = offset.x < minimum.x || offset.x > maximum.x || offset.y < minimum.y || offset.y > maximum.y;
    bool fast = std::abs(velocity.x) >= kRestSpeed || std::abs(velocity.y) >= kRestSpeed;
    // A paging view already on its page with no speed left has nothing to do; otherwise being
    // outside the edges or still moving is enough.
    bool willDecelerate = snapping_ ? (pageTarget_ != offset || fast) : (outside || fast);
    auto d = delegate();
    if (wasDragging && d) d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) {
        snapping_ = false;
        return;
    }
    decelerating_ = true;
    velocity_ = velocity;
    motion_ = Motion::Deceleration;
    startTimer();
    if (d) d->scrollViewWillBeginDecelerating(*this);
}

bool UIScrollView::touchesShouldBegin(const TouchSet&, UIEvent*, UIView*) { return true; }

// Asked when content already has the touch: a control keeps it, while a plain view loses it to the
// drag.
bool UIScrollView::touchesShouldCancelInContentView(UIView* view) { return dynamic_cast<UIControl*>(view) == nullptr; }

// Scrolling to the top.

namespace {

void collectScrollsToTop(UIView& view, const UIWindow& window, std::vector<UIScrollView*>& found) {
    // Hidden or nearly transparent views are left out with everything inside them.
    if (view.isHidden() || view.alpha() <= 0.01f) return;
    if (auto scroll = dynamic_cast<UIScrollView*>(&view); scroll && scroll->scrollsToTop()) {
        CGRect inWindow = view.convertRectToView(view.bounds(), nullptr);
        // A scroll view outside the window does not count, but its subviews are still searched.
        if (CGRectIntersectsRect(inWindow, window.bounds())) found.push_back(scroll);
    }
    for (auto& sub : view.subviews()) collectScrollsToTop(*sub, window, found);
}

}  // namespace

bool UIScrollView::scrollToTopInWindow(UIWindow& window) {
    std::vector<UIScrollView*> found;
    for (auto& sub : window.subviews()) collectScrollsToTop(*sub, window, found);
    // With two or more candidates it is unclear which is meant, so none scrolls.
    if (found.size() != 1) return false;
    UIScrollView& scroll = *found.front();
    auto keep = scroll.weak_from_this().lock();
    if (auto d = scroll.delegate(); d && !d->scrollViewShouldScrollToTop(scroll)) return false;
    scroll.setContentOffset(CGPointMake(scroll.contentOffset().x, scroll.minimumOffset().y), true);
    // Set after the call above, which may end a running animation and so clear this flag.
    // endAnimation reads it to choose the delegate's callback.
    scroll.scrollingToTop_ = true;
    return true;
}

// Observers.

void UIScrollView::addContentOffsetObserver(const std::shared_ptr<const void>& owner,
                                            std::function<void(UIScrollView&)> observer) {
    // Entries of owners that have gone are swept out only when an observer is added; until then
    // moveTo skips them.
    std::erase_if(observers_, [](const Observer& o) { return o.ownerRef.expired(); });
    observers_.push_back({owner.get(), owner, std::move(observer)});
}

void UIScrollView::removeContentOffsetObserver(const void* owner) {
    // Compares the plain pointer, so an owner can be removed even from its destructor, when its
    // weak reference has already expired.
    std::erase_if(observers_, [owner](const Observer& o) { return o.owner == owner; });
}

}  // namespace mv

#pragma once
// The scroll view's own recogniser of drags. It holds content touches back for 150 ms (when the
// scroll view delays them), begins a drag once the finger has moved far enough along an axis the
// view scrolls, and takes the touch from the content unless the content may keep it. The desktop's
// wheel and two-finger strokes drag through it too, as a finger that needs no hysteresis.
#include "platform/ui/scroll/VelocityTracker.h"
#include "platform/ui/view/GestureRecognizer.h"

#include <memory>

namespace mv {

class UIScrollView;

class UIScrollViewPanGestureRecognizer : public UIGestureRecognizer {
public:
    // How long content touches wait for a drag to start.
    static constexpr double kContentTouchDelay = 0.15;
    // How far the finger moves before the drag begins.
    static constexpr float kHysteresis = 10;

    explicit UIScrollViewPanGestureRecognizer(UIScrollView& scrollView);
    ~UIScrollViewPanGestureRecognizer() override;

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    void reset() override;

    // The recogniser of a scroll view.
    static UIScrollViewPanGestureRecognizer* of(UIScrollView& scrollView);
    // Whether the view scrolls along the main axis of a stroke (points, as a finger moves).
    bool scrollsAlong(CGPoint distance) const;
    // A stroke's move taken as a finger's drag: it begins and moves the content as a drag does,
    // and the finger lifts a tenth of a second after the last move (at once when `ended`) with
    // the speed it had, so the content runs on, springs back inside its edges or snaps to a page
    // as after a drag. On a paging view the lift is at least a flick in the stroke's direction, so
    // each stroke turns one page. A finger that comes down ends it.
    void scrollWheel(CGPoint distance, bool ended);
    bool isWheelScrolling() const { return wheel_ != nullptr; }

private:
    struct Wheel;
    void endWheel();
    bool mayBegin(const UITouch& touch, CGPoint moved);
    void addSample(const UITouch& touch);
    void stopTimer();
    void offerHeldTouchToContent();

    UIScrollView& scrollView_;  // owns this recogniser

    std::shared_ptr<Timer> delayTimer_;
    std::shared_ptr<UITouch> heldTouch_;
    VelocityTracker samples_;
    std::unique_ptr<Wheel> wheel_;
};

}  // namespace mv

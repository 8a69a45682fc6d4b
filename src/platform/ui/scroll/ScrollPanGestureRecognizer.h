#pragma once
// The scroll view's own recogniser of drags. It holds content touches back for 150 ms (when the
// scroll view delays them), begins a drag once the finger has moved far enough along an axis the
// view scrolls, and takes the touch from the content unless the content may keep it. The desktop's
// wheel and two-finger strokes drag through it too.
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
    // Whether the view takes a stroke of the wheel (points, as a finger moves): one along an axis
    // it scrolls, or one up or down when it scrolls only sideways.
    bool scrollsAlong(CGPoint distance) const;
    // A stroke of the desktop's wheel or touchpad taken as a finger's drag that needs no
    // hysteresis. The content moves by the stroke's distance, up to its edges and no further, and
    // stops where it is when the finger lifts: a tenth of a second after the last stroke, at once
    // when `ended`. A `momentum` stroke is the desktop's own run-on after a touchpad's fingers
    // lifted, followed as it comes. A paging view instead turns one page each stroke in its
    // direction and leaves the run-on alone. A stroke up or down over a view that scrolls only
    // sideways moves it sideways. A finger that comes down ends it.
    void scrollWheel(CGPoint distance, bool ended, bool momentum = false);
    bool isWheelScrolling() const { return wheel_ != nullptr; }

private:
    struct Wheel;
    void endWheel();
    // A stroke as this view takes it: sideways when it scrolls only sideways.
    CGPoint strokeAlong(CGPoint distance) const;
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

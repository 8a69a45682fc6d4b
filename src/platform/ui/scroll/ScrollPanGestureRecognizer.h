#pragma once
// The scroll view's own recogniser of drags. It holds content touches back for 150 ms (when the
// scroll view delays them), begins a drag once the finger has moved far enough along an axis the
// view scrolls, and takes the touch from the content unless the content may keep it.
#include "platform/ui/view/GestureRecognizer.h"

#include <deque>
#include <memory>

namespace mv {

class UIScrollView;

class UIScrollViewPanGestureRecognizer : public UIGestureRecognizer {
public:
    // How long content touches wait for a drag to start.
    static constexpr double kContentTouchDelay = 0.15;
    // How far the finger moves before the drag begins.
    static constexpr float kHysteresis = 10;

    explicit UIScrollViewPanGestureRecognizer(UIScrollView& scrollView) : scrollView_(scrollView) {}
    ~UIScrollViewPanGestureRecognizer() override;

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    struct Sample {
        double time;
        CGPoint point;
    };
    bool mayBegin(const UITouch& touch, CGPoint moved);
    void addSample(const UITouch& touch);
    // The finger's speed in points per second over its last tenth of a second.
    CGPoint velocity() const;
    void stopTimer();
    void offerHeldTouchToContent();

    UIScrollView& scrollView_;  // owns this recogniser

    std::shared_ptr<Timer> delayTimer_;
    std::shared_ptr<UITouch> heldTouch_;
    std::deque<Sample> samples_;
};

}  // namespace mv

#pragma once
// Touches and the touch event. A touch belongs to the view that was hit when it began and stays
// with it until it ends or is cancelled.
#include "platform/graphics/Geometry.h"
#include "platform/ui/view/Responder.h"

#include <memory>
#include <vector>

namespace mv {

class UIGestureRecognizer;
class UIView;
class UIWindow;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class UITouch {
public:
    UIView* view() const { return view_; }
    UIWindow* window() const { return window_; }
    UITouchPhase phase() const { return phase_; }
    unsigned tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // In the view's coordinates (the window's for a null view).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    // The recognisers watching this touch (those of its view and the view's ancestors).
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

private:
    friend class UIWindow;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    bool cancelledInView_ = false;  // a recogniser took it: the view gets no more of it
    bool beganHeld_ = false;        // recognisers hold it back: the view has not seen it begin
    UIView* view_ = nullptr;
    std::weak_ptr<UIView> viewKeeper_;
    UIWindow* window_ = nullptr;
    UITouchPhase phase_ = UITouchPhase::Began;
    unsigned tapCount_ = 1;
    double timestamp_ = 0;
    CGPoint location_{};  // in the window
    CGPoint previous_{};
};

class UIEvent {
public:
    double timestamp() const { return timestamp_; }
    // The touches in progress (the ones of this event included).
    TouchSet allTouches() const;
    TouchSet touchesForView(const UIView* view) const;
    TouchSet touchesForWindow(const UIWindow* window) const;

private:
    friend class UIWindow;
    double timestamp_ = 0;
    std::vector<std::shared_ptr<UITouch>> touches_;
};

}  // namespace mv

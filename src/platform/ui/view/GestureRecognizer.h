#pragma once
// Gesture recognisers watch the touches of their view (and its subviews) before the view gets
// them. When one recognises its gesture it sends its actions and, with cancelsTouchesInView,
// the view's touches are cancelled: the view sees touchesCancelled and nothing more of them.
#include "platform/graphics/Geometry.h"
#include "platform/ui/view/TargetAction.h"
#include "platform/ui/view/Touch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class Timer;
class UIView;

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Call = std::function<void(UIGestureRecognizer&)>;

    UIGestureRecognizer() = default;
    template <typename T>
    UIGestureRecognizer(const std::shared_ptr<T>& target, std::string action, Call call) {
        addTarget(target, std::move(action), std::move(call));
    }
    virtual ~UIGestureRecognizer();
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    // The target is held weakly, as a control's.
    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, std::string action, Call call) {
        targets_.emplace_back(target, std::move(action),
                              [this, call = std::move(call)](UIResponder*, UIEvent*) { call(*this); });
    }
    // A target that owns this recogniser (see UITargetAction::ownedBy).
    void addOwningTarget(const void* owner, std::string action, Call call) {
        targets_.push_back(UITargetAction::ownedBy(owner, std::move(action),
                                                   [this, call = std::move(call)](UIResponder*, UIEvent*) { call(*this); }));
    }
    void removeTarget(const void* target, std::string_view action);

    UIView* view() const { return view_; }
    UIGestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    // While it is still undecided, the view gets no touch it watches: the touch begins in the
    // view when the recogniser fails or stops holding, and never when it recognises.
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    // Whether it holds back the touches it watches now.
    bool isHoldingTouches() const { return holding_; }
    // Where the gesture is (its touch's last location) in the view's coordinates.
    CGPoint locationInView(const UIView* view) const;

    // From the window, before the view gets the same touches.
    virtual void touchesBegan(const TouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const TouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const TouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const TouchSet& touches, UIEvent* event);
    // Back to Possible once the touches it watched are over.
    virtual void reset();

protected:
    // Sends the actions for Began, Changed, Ended and Cancelled.
    void setState(UIGestureRecognizerState state);
    // Lets the view have the touches held back so far, though the gesture is still undecided.
    void stopHoldingTouches();
    CGPoint startLocation() const { return start_; }

private:
    friend class UIView;
    std::vector<UITargetAction> targets_;
    UIView* view_ = nullptr;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool holding_ = false;
    std::weak_ptr<UITouch> touch_;
    CGPoint start_{};  // in the window
};

// A tap (or several taps of one finger): recognised when a touch ends near where it began.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned numberOfTapsRequired = 1;

    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
};

// A touch held still for minimumPressDuration begins the gesture; moving it then changes it
// and lifting it ends it. Moving more than allowableMovement before that fails it.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;
    double minimumPressDuration = 0.5;
    float allowableMovement = 10;

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    void stopTimer();
    std::shared_ptr<Timer> timer_;
};

}  // namespace mv

#pragma once
// The base of buttons, switches and other controls: it tracks one touch and turns it into
// control events, in the order touch down, drag enter and exit (and drag inside or outside),
// then up inside or outside, or cancel; each event sends the actions registered for it.
//
// A target is held weakly: once it is gone its actions are not sent; an action with no target
// goes along the responder chain (UITargetAction).
#include "platform/ui/view/TargetAction.h"
#include "platform/ui/view/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x0FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

class UIControl : public UIView {
public:
    explicit UIControl(CGRect frame = CGRectZero);

    void addTarget(UITargetAction action, unsigned events);
    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, std::string action, UIActionCall call, unsigned events) {
        addTarget(UITargetAction(target, std::move(action), std::move(call)), events);
    }
    // Removes the target's actions (all of them for an empty name) for the events.
    void removeTarget(const void* target, std::string_view action, unsigned events);
    unsigned allControlEvents() const;
    // The names of the target's actions for one event.
    std::vector<std::string> actionsForTarget(const void* target, UIControlEvents event) const;
    // Sends the actions of every event in `events`, in event order, each in registration order.
    void sendActionsForControlEvents(unsigned events, UIEvent* event = nullptr);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Tracking, for subclasses (a disabled control tracks nothing): begin answers whether to go on tracking the touch.
    virtual bool beginTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual bool continueTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual void endTrackingWithTouch(UITouch* touch, UIEvent* event);
    virtual void cancelTrackingWithEvent(UIEvent* event);
    // Whether a point (in this control's coordinates) counts as inside while tracking: the
    // bounds grown by a margin, so a finger that wanders a little stays inside.
    virtual bool isPointInsideForTracking(CGPoint point);

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

private:
    struct Target {
        UITargetAction action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    bool touching_ = false;  // a touch began here while enabled and has not ended
};

}  // namespace mv

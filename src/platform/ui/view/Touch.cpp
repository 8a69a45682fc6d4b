/*
 * Answers where a touch lies in a given view, converting from the window coordinates it is stored
 * in, and picks an event's touches by view or window.
 */
#include "platform/ui/view/Touch.h"

#include "platform/ui/view/Window.h"

namespace mv {

CGPoint UITouch::locationInView(const UIView* view) const {
    // Without a window there is nothing to convert from, so the stored point is given as it is.
    if (!window_ || view == window_) return location_;
    return view ? window_->convertPointToView(location_, view) : location_;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!window_ || view == window_) return previous_;
    return view ? window_->convertPointToView(previous_, view) : previous_;
}

TouchSet UIEvent::allTouches() const { return TouchSet(touches_.begin(), touches_.end()); }

TouchSet UIEvent::touchesForView(const UIView* view) const {
    TouchSet set;
    for (auto& t : touches_)
        if (t->view() == view) set.insert(t);
    return set;
}

TouchSet UIEvent::touchesForWindow(const UIWindow* window) const {
    TouchSet set;
    for (auto& t : touches_)
        if (t->window() == window) set.insert(t);
    return set;
}

}  // namespace mv

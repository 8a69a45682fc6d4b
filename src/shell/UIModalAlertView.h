#pragma once
// A blocking question: the caller fills in the wrapped alert, calls showWithTimeout and gets the
// pressed button's index back. The wait runs the main run loop in one-second steps, so timers,
// sockets and other requests are served meanwhile; when the time-out passes first, or the program
// is ending (RunLoop::isEnding), the cancel button counts as pressed. Used once. Main thread only.
#include "platform/ui/alerts/AlertView.h"

#include <cstdint>
#include <memory>

namespace mv {

class MVServerSession;

class UIModalAlertView : public UIAlertViewDelegate, public std::enable_shared_from_this<UIModalAlertView> {
public:
    // The wrapped alert is made with this object as its delegate.
    static std::shared_ptr<UIModalAlertView> create();
    ~UIModalAlertView() override;

    const std::shared_ptr<UIAlertView>& alertView() const { return alertView_; }
    bool isDone() const { return done_; }
    // A time-out of 0 or less waits for a button.
    int32_t showWithTimeout(double seconds);
    // Ends the wait as the time-out would.
    void dismiss();
    // A question put for a peer's request goes with the session that would take its answer: when
    // the session ends first (the server stopped as the window was minimised, the peer gone), the
    // wait ends as the time-out would, and a session ended already gets no question at all.
    void dismissWhenSessionEnds(const std::shared_ptr<MVServerSession>& session);
    // A button ended the wait (not the time-out, nor dismiss).
    bool wasAnswered() const { return answered_; }
    // The session given to dismissWhenSessionEnds ended the wait, or had ended before it.
    bool wasWithdrawn() const { return withdrawn_; }
    // The alert was put on screen.
    bool wasShown() const { return shown_; }
    // Some blocking question is waiting for its answer: a caller that would ask another one from
    // inside that wait declines instead, so that questions never stack.
    static bool isAnyWaiting() { return waiting_ > 0; }

    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

private:
    UIModalAlertView() = default;

    std::shared_ptr<UIAlertView> alertView_;
    bool done_ = false;
    bool answered_ = false;
    bool withdrawn_ = false;
    bool shown_ = false;
    int32_t result_ = 0;
    static inline int waiting_ = 0;
};

}  // namespace mv

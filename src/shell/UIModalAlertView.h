#pragma once
// A question put to the user: the caller fills in the wrapped alert and calls showWithTimeout
// with what to do with the answer, and the main loop goes on at once. The answer comes as the
// pressed button's index; when the time-out passes first, the question is dismissed, its session
// ends, or the program is ending (RunLoop::isEnding), the cancel button counts as pressed. Used
// once. Main thread only.
#include "platform/ui/alerts/AlertView.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace mv {

class MVServerSession;

class UIModalAlertView : public UIAlertViewDelegate, public std::enable_shared_from_this<UIModalAlertView> {
public:
    using Answered = std::function<void(int32_t buttonIndex)>;

    // The wrapped alert is made with this object as its delegate.
    static std::shared_ptr<UIModalAlertView> create();
    ~UIModalAlertView() override;

    const std::shared_ptr<UIAlertView>& alertView() const { return alertView_; }
    bool isDone() const { return done_; }
    // A time-out of 0 or less waits for a button. `answered` is called once, later (never from
    // inside this call), and the object is kept alive until then; a question withdrawn before it
    // was shown is never put on screen.
    void showWithTimeout(double seconds, Answered answered);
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
    // Some question is waiting for its answer: a caller that would put another one declines
    // instead, so that questions never stack.
    static bool isAnyWaiting() { return waiting_ > 0; }

    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

private:
    UIModalAlertView() = default;
    // The wait is over with `result`: the answer is handed on in a later pass of the loop.
    void finish(int32_t result);

    std::shared_ptr<UIAlertView> alertView_;
    Answered answeredCall_;
    std::shared_ptr<UIModalAlertView> keptWhileShown_;
    bool done_ = false;
    bool answered_ = false;
    bool withdrawn_ = false;
    bool shown_ = false;
    bool counted_ = false;
    int32_t result_ = 0;
    static inline int waiting_ = 0;
};

}  // namespace mv

#include "shell/UIModalAlertView.h"

#include "devicelink/MVServerSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {
constexpr const char* kTimeoutSelector = "_timeout";
}  // namespace

std::shared_ptr<UIModalAlertView> UIModalAlertView::create() {
    std::shared_ptr<UIModalAlertView> modal(new UIModalAlertView);
    modal->alertView_ = std::make_shared<UIAlertView>();
    modal->alertView_->setDelegate(modal);
    return modal;
}

UIModalAlertView::~UIModalAlertView() {
    RunLoop::main().cancelPreviousPerformRequests(this);
    NotificationCenter::defaultCenter().removeObserver(this);
    if (!done_ && alertView_) alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), true);
}

int32_t UIModalAlertView::showWithTimeout(double seconds) {
    if (done_) return result_;  // withdrawn before it was shown
    auto keep = shared_from_this();
    RunLoop& loop = RunLoop::main();
    shown_ = true;
    alertView_->show();
    if (seconds > 0) {
        // Held weakly and cancelled on an answer: a stale time-out must not overwrite the answer
        // or keep this object alive.
        std::weak_ptr<UIModalAlertView> weak = keep;
        loop.performAfterDelay(this, kTimeoutSelector, [weak] {
            if (auto self = weak.lock()) self->dismiss();
        }, seconds);
    }
    {
        struct Counted {
            Counted() { ++waiting_; }
            ~Counted() { --waiting_; }
        } counted;
        while (!done_ && loop.runUntilDate(Date{Clock::current().now().secondsSinceReferenceDate + 1})) {
        }
    }
    // The program is ending: the question goes as its time-out would take it.
    dismiss();
    return result_;
}

void UIModalAlertView::dismiss() {
    if (done_) return;
    RunLoop::main().cancelPreviousPerformRequests(this, kTimeoutSelector);
    result_ = alertView_->cancelButtonIndex();
    done_ = true;
    alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), true);
}

void UIModalAlertView::dismissWhenSessionEnds(const std::shared_ptr<MVServerSession>& session) {
    if (!session->isOpen()) {
        result_ = alertView_->cancelButtonIndex();
        done_ = true;
        withdrawn_ = true;
        return;
    }
    std::weak_ptr<UIModalAlertView> weak = weak_from_this();
    NotificationCenter::defaultCenter().addObserver(shared_from_this(), MVServerSessionDidCloseNotification, session.get(),
                                                    [weak](const Notification&) {
                                                        auto self = weak.lock();
                                                        if (!self || self->done_) return;
                                                        self->withdrawn_ = true;
                                                        self->dismiss();
                                                    });
}

void UIModalAlertView::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    if (done_) return;
    RunLoop::main().cancelPreviousPerformRequests(this, kTimeoutSelector);
    result_ = buttonIndex;
    done_ = true;
    answered_ = true;
}

}  // namespace mv

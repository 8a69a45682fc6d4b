#include "shell/UIModalAlertView.h"

#include "devicelink/MVServerSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {
constexpr const char* kTimeoutSelector = "_timeout";
constexpr const char* kAnswerSelector = "_answer";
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
    if (counted_) --waiting_;
    if (!done_ && alertView_) alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), true);
}

void UIModalAlertView::showWithTimeout(double seconds, Answered answered) {
    answeredCall_ = std::move(answered);
    keptWhileShown_ = shared_from_this();
    if (done_) {  // withdrawn before it was shown
        finish(result_);
        return;
    }
    RunLoop& loop = RunLoop::main();
    if (loop.isEnding()) {
        dismiss();
        return;
    }
    shown_ = true;
    counted_ = true;
    ++waiting_;
    alertView_->show();
    std::weak_ptr<UIModalAlertView> weak = keptWhileShown_;
    if (seconds > 0) {
        // Held weakly and cancelled on an answer: a stale time-out must not overwrite the answer.
        loop.performAfterDelay(this, kTimeoutSelector, [weak] {
            if (auto self = weak.lock()) self->dismiss();
        }, seconds);
    }
    // The program is ending: the question goes as its time-out would take it, in the loop's next
    // pass (a button pressed as the quit came still counts).
    NotificationCenter::defaultCenter().addObserver(keptWhileShown_, RunLoopWillEndNotification, nullptr,
                                                    [this, weak](const Notification&) {
                                                        RunLoop::main().performAfterDelay(this, kTimeoutSelector, [weak] {
                                                            if (auto self = weak.lock()) self->dismiss();
                                                        }, 0);
                                                    });
}

void UIModalAlertView::dismiss() {
    if (done_) return;
    finish(alertView_->cancelButtonIndex());  // first: the alert's own dismissal is no answer
    alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), true);
}

void UIModalAlertView::finish(int32_t result) {
    RunLoop::main().cancelPreviousPerformRequests(this, kTimeoutSelector);
    result_ = result;
    done_ = true;
    if (counted_) {
        counted_ = false;
        --waiting_;
    }
    if (!answeredCall_) return;  // not asked yet: showWithTimeout hands the answer on
    // Later, from the loop itself: the caller's answer may put the next question.
    auto self = std::move(keptWhileShown_);
    auto call = std::move(answeredCall_);
    answeredCall_ = nullptr;
    RunLoop::main().performAfterDelay(this, kAnswerSelector, [self, call] { call(self->result_); }, 0);
}

void UIModalAlertView::dismissWhenSessionEnds(const std::shared_ptr<MVServerSession>& session) {
    if (!session->isOpen()) {
        withdrawn_ = true;
        result_ = alertView_->cancelButtonIndex();
        done_ = true;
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
    answered_ = true;
    finish(buttonIndex);
}

}  // namespace mv

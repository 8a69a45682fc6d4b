/*
 * Carries one operation through the states Inited, Executing and Finished, with its work done on a
 * chosen thread. start() and cancel() change the state under lock_ from whichever thread calls
 * them, then hand over to the run loop thread. There operationDidStart() begins the work and
 * finishWithError() ends it, which tells the observers.
 */
#include "betasdk/TFRunLoopOperation.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include <QThread>

#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TFThreadHandoff.h"

namespace mv::betasdk {

uint32_t tf_next_operation_number() {
    // Time and process id vary the starting number between runs; the atomic increment keeps
    // numbers distinct across threads until 32 bits wrap around.
    static std::atomic<uint32_t> next{uint32_t(time(nullptr)) * 2654435761u ^ (uint32_t(getpid()) << 16)};
    return next.fetch_add(1);
}

TFRunLoopOperation::TFRunLoopOperation() : hash_(tf_next_operation_number()) {}

TFOperationState TFRunLoopOperation::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

bool TFRunLoopOperation::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

QThread* TFRunLoopOperation::runLoopThread() const {
    std::lock_guard guard(lock_);
    return runLoopThread_;
}

void TFRunLoopOperation::setRunLoopThread(QThread* thread) {
    std::lock_guard guard(lock_);
    // Ignored once started, so the thread checks in later steps keep comparing with the thread the
    // work was handed to.
    if (state_ == TFOperationState::Inited) runLoopThread_ = thread;
}

QThread* TFRunLoopOperation::actualRunLoopThread() const {
    QThread* thread = runLoopThread();
    return thread != nullptr ? thread : tf_main_thread();
}

bool TFRunLoopOperation::isActualRunLoopThread() const { return QThread::currentThread() == actualRunLoopThread(); }

std::optional<mv::Error> TFRunLoopOperation::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

// Must be called before the operation finishes, since observers are told only in the change to
// Finished.
void TFRunLoopOperation::addFinishedObserver(FinishedObserver observer) {
    std::lock_guard guard(lock_);
    finishedObservers_.push_back(std::move(observer));
}

void TFRunLoopOperation::setState(TFOperationState state) {
    std::lock_guard guard(lock_);
    // Equal states are refused too, so Finished cannot be entered twice.
    if (state <= state_) {
        // The guards of this class never ask this; a caller that does has broken the state machine.
        tf_log("TrialFrame: operation state would fall from %d to %d", int(state_), int(state));
        std::_Exit(1);
    }
    state_ = state;
    if (state == TFOperationState::Finished) {
        // Observers run under the lock and are dropped once told.
        auto observers = std::move(finishedObservers_);
        finishedObservers_.clear();
        for (auto& observer : observers) observer(*this);
    }
}

void TFRunLoopOperation::start() {
    {
        std::lock_guard guard(lock_);
        if (state_ != TFOperationState::Inited) return;
        // setState() takes lock_ again on the same thread, so the lock has to be recursive;
        // finishWithError() relies on this as well.
        setState(TFOperationState::Executing);
    }
    // The captured shared pointer keeps the operation alive until the hand-off has run.
    tf_perform_on_thread(actualRunLoopThread(), [self = shared_from_this()] { self->startOnRunLoopThread(); });
}

void TFRunLoopOperation::startOnRunLoopThread() {
    if (!isActualRunLoopThread() || !isExecuting()) return;
    // Catches a cancel made before start() or during the hand-off, so the work never begins but
    // observers still hear of the end.
    if (isCancelled())
        finishWithError(mv::Error(kTFCocoaErrorDomain, kTFUserCancelledError));
    else
        operationDidStart();
}

void TFRunLoopOperation::cancel() {
    bool wasCancelled;
    TFOperationState state;
    {
        std::lock_guard guard(lock_);
        wasCancelled = cancelled_;
        cancelled_ = true;
        state = state_;
    }
    // Before the start only the flag is set, and startOnRunLoopThread() acts on it. A repeated
    // cancel posts nothing.
    if (!wasCancelled && state == TFOperationState::Executing)
        tf_perform_on_thread(actualRunLoopThread(), [self = shared_from_this()] { self->cancelOnRunLoopThread(); });
}

void TFRunLoopOperation::cancelOnRunLoopThread() {
    // Does nothing if the operation has finished in the meantime.
    if (isActualRunLoopThread() && isExecuting()) finishWithError(mv::Error(kTFCocoaErrorDomain, kTFUserCancelledError));
}

void TFRunLoopOperation::finishWithError(std::optional<mv::Error> error) {
    if (!isActualRunLoopThread()) return;
    std::lock_guard guard(lock_);
    if (state_ != TFOperationState::Executing) return;
    // An error recorded earlier wins over the one passed in.
    if (!error_) error_ = std::move(error);
    // Runs while the state is still Executing and before observers are told.
    operationWillFinish();
    setState(TFOperationState::Finished);
}

}  // namespace mv::betasdk

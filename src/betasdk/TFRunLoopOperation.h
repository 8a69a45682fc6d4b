#pragma once
// An operation whose work runs on a chosen thread's event loop (the SDK's network thread, or the
// main thread when none is chosen). Its state only rises: inited, executing, finished. The end is
// announced to the "isFinished" observers on the finishing thread while the operation's lock is
// held, so an observer must not wait for another thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"

class QThread;

namespace mv::betasdk {

inline constexpr const char* kTFCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr int64_t kTFUserCancelledError = 3072;

enum class TFOperationState : int32_t { Inited = 0, Executing = 1, Finished = 2 };

class TFRunLoopOperation : public std::enable_shared_from_this<TFRunLoopOperation> {
public:
    using FinishedObserver = std::function<void(TFRunLoopOperation&)>;

    virtual ~TFRunLoopOperation() = default;
    TFRunLoopOperation(const TFRunLoopOperation&) = delete;
    TFRunLoopOperation& operator=(const TFRunLoopOperation&) = delete;

    // Called by the queue; does nothing unless inited.
    void start();
    // An executing operation finishes with NSCocoaErrorDomain 3072 on its thread; an inited one
    // as soon as it starts.
    void cancel();

    bool isConcurrent() const { return true; }
    bool isCancelled() const;
    bool isExecuting() const { return state() == TFOperationState::Executing; }
    bool isFinished() const { return state() == TFOperationState::Finished; }
    TFOperationState state() const;

    QThread* runLoopThread() const;
    void setRunLoopThread(QThread* thread);
    QThread* actualRunLoopThread() const;
    bool isActualRunLoopThread() const;

    // The first error the operation finished with; nothing on success.
    std::optional<mv::Error> error() const;
    // Only on the actual run-loop thread; ignored elsewhere.
    void finishWithError(std::optional<mv::Error> error);

    void addFinishedObserver(FinishedObserver observer);

    // The operation's identity number, the same for its whole life.
    uint32_t hash() const { return hash_; }

protected:
    TFRunLoopOperation();
    virtual void operationDidStart() {}
    virtual void operationWillFinish() {}
    void setHash(uint32_t number) { hash_ = number; }

    mutable std::recursive_mutex lock_;

private:
    void startOnRunLoopThread();
    void cancelOnRunLoopThread();
    void setState(TFOperationState state);

    TFOperationState state_ = TFOperationState::Inited;
    bool cancelled_ = false;
    QThread* runLoopThread_ = nullptr;
    std::optional<mv::Error> error_;
    std::vector<FinishedObserver> finishedObservers_;
    uint32_t hash_;
};

// A new identity number: a process-wide counter seeded from the time and the process id, so that
// numbers of one run do not repeat those of an earlier run's stored bodies.
uint32_t tf_next_operation_number();

}  // namespace mv::betasdk

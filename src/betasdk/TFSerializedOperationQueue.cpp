/*
 * Keeps operations in a waiting list and an executing list under one mutex and moves them from the
 * first to the second, oldest first, while the limit allows. Adding an operation, changing the
 * limit, resuming and the end of an operation all lead to the same starting step, so the queue
 * needs no thread of its own. An operation reports its end through an observer, which frees its
 * place.
 */
#include "betasdk/TFSerializedOperationQueue.h"

#include <algorithm>

namespace mv::betasdk {

std::shared_ptr<TFSerializedOperationQueue> TFSerializedOperationQueue::serializedOperationQueueWithContentsOfFile(
    const std::string&) {
    return std::make_shared<TFSerializedOperationQueue>();
}

TFSerializedOperationQueue::TFSerializedOperationQueue(size_t maxConcurrentOperationCount)
    : maxConcurrent_(maxConcurrentOperationCount) {}

void TFSerializedOperationQueue::setMaxConcurrentOperationCount(size_t count) {
    {
        std::lock_guard guard(lock_);
        maxConcurrent_ = count;
    }
    startWaiting();
}

void TFSerializedOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard guard(lock_);
        suspended_ = suspended;
    }
    if (!suspended) startWaiting();
}

bool TFSerializedOperationQueue::isSuspended() const {
    std::lock_guard guard(lock_);
    return suspended_;
}

void TFSerializedOperationQueue::waitUntilAllOperationsAreFinished() const {
    std::unique_lock guard(lock_);
    // Waiting operations count too, so on a suspended queue that holds some this blocks until it
    // is resumed and they have run.
    emptied_.wait(guard, [this] { return waiting_.empty() && executing_.empty(); });
}

bool TFSerializedOperationQueue::writeToFile(const std::filesystem::path&, bool) const { return false; }

void TFSerializedOperationQueue::addOperation(const std::shared_ptr<TFRunLoopOperation>& operation) {
    // The observer holds the queue weakly, so an operation that outlives it finishes without
    // touching it. It is added before the operation is listed, because another thread may start a
    // listed operation at once.
    std::weak_ptr<TFSerializedOperationQueue> weak = weak_from_this();
    operation->addFinishedObserver([weak](TFRunLoopOperation& finished) {
        if (auto queue = weak.lock()) queue->operationFinished(finished);
    });
    {
        std::lock_guard guard(lock_);
        waiting_.push_back(operation);
    }
    startWaiting();
}

void TFSerializedOperationQueue::startWaiting() {
    // Collected under the lock but started after it is released: lock_ is not recursive, and an
    // operation finishing inside start() would come back through operationFinished.
    std::vector<std::shared_ptr<TFRunLoopOperation>> starting;
    {
        std::lock_guard guard(lock_);
        // With a limit of 3, two executing and four waiting, one moves. A limit lowered below the
        // executing count stops nothing; it only holds back new starts.
        while (!suspended_ && !waiting_.empty() && executing_.size() < maxConcurrent_) {
            executing_.push_back(waiting_.front());
            starting.push_back(waiting_.front());
            waiting_.pop_front();
        }
    }
    // Starting only hands the operation over to its run-loop thread, so it runs on the thread that
    // added or finished an operation rather than on a worker of its own.
    for (auto& operation : starting) operation->start();
}

void TFSerializedOperationQueue::operationFinished(const TFRunLoopOperation& operation) {
    {
        std::lock_guard guard(lock_);
        std::erase_if(executing_, [&](const auto& o) { return o.get() == &operation; });
        if (waiting_.empty() && executing_.empty()) emptied_.notify_all();
    }
    startWaiting();
}

std::vector<std::shared_ptr<TFRunLoopOperation>> TFSerializedOperationQueue::operations() const {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<TFRunLoopOperation>> all(executing_.begin(), executing_.end());
    all.insert(all.end(), waiting_.begin(), waiting_.end());
    return all;
}

size_t TFSerializedOperationQueue::operationCount() const {
    std::lock_guard guard(lock_);
    return executing_.size() + waiting_.size();
}

}  // namespace mv::betasdk

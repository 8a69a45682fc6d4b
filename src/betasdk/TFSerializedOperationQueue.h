#pragma once
// The SDK's operation queue: runs up to maxConcurrentOperationCount operations at once, in the
// order they were added. (Despite the name it keeps nothing on
// disk; the stored request bodies are the durable part.)

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "betasdk/TFRunLoopOperation.h"

namespace mv::betasdk {

class TFSerializedOperationQueue : public std::enable_shared_from_this<TFSerializedOperationQueue> {
public:
    // A plain empty queue without a limit; the name is not used.
    static std::shared_ptr<TFSerializedOperationQueue> serializedOperationQueueWithContentsOfFile(const std::string& name);
    explicit TFSerializedOperationQueue(size_t maxConcurrentOperationCount = std::numeric_limits<size_t>::max());

    void setMaxConcurrentOperationCount(size_t count);
    void addOperation(const std::shared_ptr<TFRunLoopOperation>& operation);
    // The operations waiting or executing.
    std::vector<std::shared_ptr<TFRunLoopOperation>> operations() const;
    size_t operationCount() const;

    // A suspended queue starts nothing new; operations already executing go on.
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Blocks until the queue holds nothing. The operations must be able to finish without the
    // waiting thread (they run on their own run-loop thread).
    void waitUntilAllOperationsAreFinished() const;

    // Nothing is written: the queue has nothing of its own to keep.
    bool writeToFile(const std::filesystem::path& path, bool atomically) const;

private:
    void operationFinished(const TFRunLoopOperation& operation);
    void startWaiting();

    size_t maxConcurrent_;
    bool suspended_ = false;
    mutable std::mutex lock_;
    mutable std::condition_variable emptied_;
    std::deque<std::shared_ptr<TFRunLoopOperation>> waiting_;
    std::vector<std::shared_ptr<TFRunLoopOperation>> executing_;
};

}  // namespace mv::betasdk

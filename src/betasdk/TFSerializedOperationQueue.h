#pragma once
// The SDK's operation queue: runs up to maxConcurrentOperationCount operations at once, in the
// order they were added. (Despite the name it keeps nothing on
// disk; the stored request bodies are the durable part.)

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "betasdk/TFRunLoopOperation.h"

namespace mv::betasdk {

class TFSerializedOperationQueue : public std::enable_shared_from_this<TFSerializedOperationQueue> {
public:
    explicit TFSerializedOperationQueue(size_t maxConcurrentOperationCount);

    void addOperation(const std::shared_ptr<TFRunLoopOperation>& operation);
    // The operations waiting or executing.
    std::vector<std::shared_ptr<TFRunLoopOperation>> operations() const;
    size_t operationCount() const;

private:
    void operationFinished(const TFRunLoopOperation& operation);
    void startWaiting();

    const size_t maxConcurrent_;
    mutable std::mutex lock_;
    std::deque<std::shared_ptr<TFRunLoopOperation>> waiting_;
    std::vector<std::shared_ptr<TFRunLoopOperation>> executing_;
};

}  // namespace mv::betasdk

#pragma once
// The SDK's HTTP client: one network thread ("trialFrameNetworkRunLoopThread", low priority, with
// its own event loop) that carries every connection and the 30-second re-send timer, one queue
// that runs up to four requests at once, and the routing of each finished request to its
// completion on the main thread, or on the thread that queued it when the recorder's completion
// setting is off. A cancelled operation gets no completion.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <vector>

#include "betasdk/TFRunLoopOperation.h"
#include "betasdk/TFSerializedOperationQueue.h"

class QThread;

namespace mv::betasdk {

class TFDeserializer;

class TFNetworkManager {
public:
    using Completion = std::function<void(const std::shared_ptr<TFRunLoopOperation>&)>;
    // Told before (false) and after (true) networkInUse changes. Main thread.
    using InUseObserver = std::function<void(bool didChange)>;

    static constexpr double kUnsentDataInterval = 30.0;

    // Made on first use; lives until the process ends. Its thread stops when the application
    // object is destroyed or the main thread calls exit(), before process-wide objects go.
    static TFNetworkManager& sharedNetworkManager();
    // A manager of its own (tests); its thread stops when it is destroyed.
    TFNetworkManager();
    ~TFNetworkManager();
    TFNetworkManager(const TFNetworkManager&) = delete;
    // Ends the network thread's loop and waits (boundedly) for it; operations queued afterwards
    // never run.
    void stopNetworkThread();
    TFNetworkManager& operator=(const TFNetworkManager&) = delete;

    // Runs the operation on the network thread unless it has a thread of its own; an empty
    // completion means nobody is told.
    void addEventOperation(const std::shared_ptr<TFRunLoopOperation>& operation, Completion completion);
    // Queues on the given queue with the same completion routing; only the network queue's
    // operations count as network transfers.
    void addOperation(const std::shared_ptr<TFRunLoopOperation>& operation,
                      const std::shared_ptr<TFSerializedOperationQueue>& queue, Completion completion);
    void cancelOperation(const std::shared_ptr<TFRunLoopOperation>& operation);
    // Whether an operation waiting or executing in the queue has that identity number.
    bool hashInUse(uint32_t number) const;

    // The completion of the timer's re-sends (the recorder's).
    void setUnsentDataCompletion(Completion completion);
    // The timer's work: sends again the stored bodies that no queued request owns.
    void checkForUnsentData();
    void runCheckForDataOnDeserializer(TFDeserializer& reader);

    bool networkInUse() const { return runningNetworkTransferCount_ > 0; }  // main thread
    bool hasQueuedItems() const { return networkQueue_->operationCount() > 0; }
    void addNetworkInUseObserver(InUseObserver observer);  // main thread
    QThread* networkRunLoopThread() const { return networkRunLoopThread_; }
    const std::shared_ptr<TFSerializedOperationQueue>& networkQueue() const { return networkQueue_; }
    const std::shared_ptr<TFSerializedOperationQueue>& logQueue() const { return logQueue_; }

    // The network thread's priority, 0.0 to 1.0: 0.3 normally, 1.0 while a caller waits on it.
    double networkThreadPriority() const { return networkThreadPriority_; }
    // Raises the network thread to 1.0, keeping the old priority once (a second call keeps the
    // first one's); returnPriority puts the kept one back.
    void increasePriority();
    void returnPriority();
    // Wait, with the network thread raised meanwhile: flush until both queues are empty,
    // flushLogs until the log queue is (the network queue starts nothing new meanwhile). Not from
    // the network thread, whose loop finishes the operations.
    void flush();
    void flushLogs();

private:
    struct Routing {
        Completion completion;
        QThread* thread;
    };

    void operationFinished(TFRunLoopOperation& operation, bool transfer);
    void operationDone(const std::shared_ptr<TFRunLoopOperation>& operation);
    void incrementRunningNetworkTransferCount();
    void decrementRunningNetworkTransferCount();
    void scheduleUnsentDataTimer();
    void setNetworkThreadPriority(double priority);

    std::shared_ptr<TFSerializedOperationQueue> networkQueue_;
    std::shared_ptr<TFSerializedOperationQueue> logQueue_;
    std::atomic<double> networkThreadPriority_{0.0};
    mutable std::recursive_mutex lock_;
    std::map<const TFRunLoopOperation*, Routing> running_;
    uint32_t runningNetworkTransferCount_ = 0;
    std::vector<InUseObserver> inUseObservers_;
    Completion unsentDataCompletion_;
    QThread* networkRunLoopThread_;
};

}  // namespace mv::betasdk

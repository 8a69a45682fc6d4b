#include "betasdk/TFNetworkManager.h"

#include <algorithm>
#include <future>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFDeserializer.h"
#include "betasdk/TFHTTPOperation.h"
#include "betasdk/TFStoredBodies.h"
#include "betasdk/TFThreadHandoff.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/FirstFrame.h"

namespace mv::betasdk {

namespace {

// Under a stepped clock the timer looks at the clock this often (milliseconds of real time).
constexpr int kSteppedClockPoll = 5;

// The network thread's priority while nobody waits on it.
constexpr double kNetworkThreadPriority = 0.3;
// The priority kept by increasePriority, for the whole process; below zero when none is kept.
std::mutex savedPriorityLock;
double savedPriority = -1.0;

// The thread scheduler's steps for a priority of 0.0 to 1.0.
QThread::Priority schedulerPriority(double priority) {
    if (priority >= 1.0) return QThread::TimeCriticalPriority;
    if (priority >= 0.75) return QThread::HighestPriority;
    if (priority >= 0.5) return QThread::NormalPriority;
    if (priority >= 0.25) return QThread::LowPriority;
    return QThread::LowestPriority;
}

// The network thread: its event loop, with the thread's hand-off context made on it first.
class NetworkThread final : public QThread {
public:
    NetworkThread() {
        setObjectName("trialFrameNetworkRunLoopThread");
        start(schedulerPriority(kNetworkThreadPriority));
        ready_.get_future().wait();
    }

    // After the thread has ended: what it did happened before what the caller does next. (Qt's
    // own join is not seen by the thread checker, which is not told about Qt's threads.)
    void joined() { std::lock_guard guard(endLock_); }

private:
    void run() override {
        QObject* context = tf_make_thread_context();
        ready_.set_value();
        exec();
        delete context;  // with the thread's access manager and the timer
        std::lock_guard guard(endLock_);
    }
    std::promise<void> ready_;
    std::mutex endLock_;
};

// How long the end of the process waits for the network thread to wind down its requests.
constexpr int kStopWaitMilliseconds = 5000;

TFNetworkManager* sharedManager = nullptr;

void stopSharedNetworkThread() {
    if (sharedManager != nullptr) sharedManager->stopNetworkThread();
}

// Destroyed with the main thread's thread-local objects, which exit() destroys before any
// process-wide object.
struct StopAtExit {
    ~StopAtExit() { stopSharedNetworkThread(); }
};

}  // namespace

TFNetworkManager& TFNetworkManager::sharedNetworkManager() {
    // Never destroyed, but its thread is stopped before the process's teardown takes away what a
    // request in flight uses (the application object, Qt's and the SDK's process-wide objects):
    // when the application object goes, and at exit() from the main thread.
    static TFNetworkManager* manager = [] {
        auto* made = new TFNetworkManager;
        sharedManager = made;
        qAddPostRoutine(stopSharedNetworkThread);
        auto arm = [] { thread_local StopAtExit stopAtExit; };
        if (QThread::currentThread() == tf_main_thread()) arm();
        else tf_perform_on_thread(tf_main_thread(), arm);
        return made;
    }();
    return *manager;
}

TFNetworkManager::TFNetworkManager()
    : networkQueue_(TFSerializedOperationQueue::serializedOperationQueueWithContentsOfFile("event.queue")),
      logQueue_(TFSerializedOperationQueue::serializedOperationQueueWithContentsOfFile("log.queue")),
      networkThreadPriority_(kNetworkThreadPriority) {
    networkQueue_->setMaxConcurrentOperationCount(4);
    logQueue_->setMaxConcurrentOperationCount(1);
    tf_main_thread();  // completions and the transfer count go to the main loop
    networkRunLoopThread_ = new NetworkThread;
    scheduleUnsentDataTimer();
    // Requests made while the program starts (the handshake, the session's start) are kept in
    // their queues, in order, and go out once the first window is on the screen.
    networkQueue_->setSuspended(true);
    logQueue_->setSuspended(true);
    afterFirstFrame([network = networkQueue_, logs = logQueue_] {
        network->setSuspended(false);
        logs->setSuspended(false);
    });
}

TFNetworkManager::~TFNetworkManager() {
    networkRunLoopThread_->quit();
    networkRunLoopThread_->wait();
    static_cast<NetworkThread*>(networkRunLoopThread_)->joined();
    delete networkRunLoopThread_;
}

void TFNetworkManager::stopNetworkThread() {
    // Requests in flight are aborted as the thread's access manager goes; their completions are
    // queued for a main loop that no longer turns. A thread that does not wind down in time is
    // left as it is: the process ends regardless.
    networkRunLoopThread_->quit();
    if (networkRunLoopThread_->wait(QDeadlineTimer(kStopWaitMilliseconds)))
        static_cast<NetworkThread*>(networkRunLoopThread_)->joined();
}

void TFNetworkManager::scheduleUnsentDataTimer() {
    // The first firing comes one interval after the manager was made. A stepped clock (tests) is
    // read often and moves the due date itself.
    const bool stepped = mv::Clock::current().isStepped();
    auto due = std::make_shared<double>(mv::Clock::current().now().secondsSinceReferenceDate + kUnsentDataInterval);
    tf_perform_on_thread(networkRunLoopThread_, [this, stepped, due] {
        QObject* context = tf_thread_context(QThread::currentThread());
        auto* timer = new QTimer(context);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [this, stepped, due] {
            // A timer of the system's clock makes no pass while a stepped clock stands in for it:
            // the passes then follow that clock alone, and a manager made under it (a test's)
            // is the only one to look at the folder when it says.
            if (!stepped && mv::Clock::current().isStepped()) return;
            if (stepped) {
                const double now = mv::Clock::current().now().secondsSinceReferenceDate;
                if (now < *due) return;
                // A clock that jumped past several due dates (a test's clock given back to the
                // system's) gives one pass, as the run loop's repeating timers do, not one per poll.
                *due = std::max(*due + kUnsentDataInterval, now + kUnsentDataInterval);
            }
            checkForUnsentData();
        });
        timer->start(stepped ? kSteppedClockPoll : int(kUnsentDataInterval * 1000));
    });
}

void TFNetworkManager::setUnsentDataCompletion(Completion completion) {
    std::lock_guard guard(lock_);
    unsentDataCompletion_ = std::move(completion);
}

void TFNetworkManager::addEventOperation(const std::shared_ptr<TFRunLoopOperation>& operation, Completion completion) {
    if (!operation) return;
    if (operation->runLoopThread() == nullptr) operation->setRunLoopThread(networkRunLoopThread_);
    addOperation(operation, networkQueue_, std::move(completion));
}

void TFNetworkManager::addOperation(const std::shared_ptr<TFRunLoopOperation>& operation,
                                    const std::shared_ptr<TFSerializedOperationQueue>& queue, Completion completion) {
    if (!operation || !queue) return;
    const bool transfer = queue == networkQueue_;
    {
        std::lock_guard guard(lock_);
        if (transfer) tf_perform_on_thread(tf_main_thread(), [this] { incrementRunningNetworkTransferCount(); });
        if (completion) {
            QThread* thread = TFAirTrafficController::performNetworkCompletionsOnMainThread() ? tf_main_thread()
                                                                                               : QThread::currentThread();
            running_[operation.get()] = Routing{std::move(completion), thread};
        }
    }
    operation->addFinishedObserver([this, transfer](TFRunLoopOperation& finished) { operationFinished(finished, transfer); });
    queue->addOperation(operation);
}

void TFNetworkManager::operationFinished(TFRunLoopOperation& operation, bool transfer) {
    {
        std::lock_guard guard(lock_);
        if (auto found = running_.find(&operation); found != running_.end())
            tf_perform_on_thread(found->second.thread, [this, done = operation.shared_from_this()] { operationDone(done); });
    }
    if (transfer) tf_perform_on_thread(tf_main_thread(), [this] { decrementRunningNetworkTransferCount(); });
}

void TFNetworkManager::setNetworkThreadPriority(double priority) {
    networkThreadPriority_ = priority;
    networkRunLoopThread_->setPriority(schedulerPriority(priority));
}

void TFNetworkManager::increasePriority() {
    std::lock_guard guard(savedPriorityLock);
    if (savedPriority >= 0.0) return;
    savedPriority = networkThreadPriority_;
    setNetworkThreadPriority(1.0);
}

void TFNetworkManager::returnPriority() {
    std::lock_guard guard(savedPriorityLock);
    if (savedPriority < 0.0) return;
    setNetworkThreadPriority(savedPriority);
    savedPriority = -1.0;
}

void TFNetworkManager::flush() {
    const double previous = networkThreadPriority_;
    setNetworkThreadPriority(1.0);
    // Waiting for every request lets out those still kept for the first window.
    networkQueue_->setSuspended(false);
    logQueue_->setSuspended(false);
    networkQueue_->waitUntilAllOperationsAreFinished();
    logQueue_->waitUntilAllOperationsAreFinished();
    setNetworkThreadPriority(previous);
}

void TFNetworkManager::flushLogs() {
    const double previous = networkThreadPriority_;
    setNetworkThreadPriority(1.0);
    networkQueue_->setSuspended(true);
    logQueue_->waitUntilAllOperationsAreFinished();
    networkQueue_->setSuspended(false);
    setNetworkThreadPriority(previous);
}

void TFNetworkManager::operationDone(const std::shared_ptr<TFRunLoopOperation>& operation) {
    Completion completion;
    {
        std::lock_guard guard(lock_);
        auto found = running_.find(operation.get());
        if (found == running_.end()) return;
        completion = std::move(found->second.completion);
        running_.erase(found);
    }
    if (completion && !operation->isCancelled()) completion(operation);
}

void TFNetworkManager::cancelOperation(const std::shared_ptr<TFRunLoopOperation>& operation) {
    if (!operation) return;
    operation->cancel();
    std::lock_guard guard(lock_);
    running_.erase(operation.get());
}

bool TFNetworkManager::hashInUse(uint32_t number) const {
    // A copy made a moment ago, whose operation is not queued yet, is as much in use.
    if (tf_stored_body_owned(number)) return true;
    for (const auto& operation : networkQueue_->operations())
        if (operation->hash() == number) return true;
    return false;
}

void TFNetworkManager::checkForUnsentData() {
    TFMsgPackDeserializer reader;
    reader.setHashInUse([this](uint32_t number) { return hashInUse(number); });
    runCheckForDataOnDeserializer(reader);
}

void TFNetworkManager::runCheckForDataOnDeserializer(TFDeserializer& reader) {
    const bool msgpack = dynamic_cast<TFMsgPackDeserializer*>(&reader) != nullptr;
    if (!reader.getData()) return;
    Completion completion;
    {
        std::lock_guard guard(lock_);
        completion = unsentDataCompletion_;
    }
    auto resend = [&](const std::vector<mv::Data>& bodies, const std::string& url) {
        for (const mv::Data& body : bodies) {
            auto operation = msgpack ? TFHTTPOperation::initForMsgPackPostWithURL(url, body)
                                     : TFHTTPOperation::initForJSONPostWithURL(url, body);
            addEventOperation(operation, completion);
        }
    };
    resend(reader.eventDataArray(), TFAirTrafficController::postURL());
    resend(reader.answerDataArray(), TFAirTrafficController::answersURL());
}

void TFNetworkManager::addNetworkInUseObserver(InUseObserver observer) { inUseObservers_.push_back(std::move(observer)); }

void TFNetworkManager::incrementRunningNetworkTransferCount() {
    const bool changes = runningNetworkTransferCount_ == 0;
    if (changes)
        for (auto& observer : inUseObservers_) observer(false);
    ++runningNetworkTransferCount_;
    if (changes)
        for (auto& observer : inUseObservers_) observer(true);
}

void TFNetworkManager::decrementRunningNetworkTransferCount() {
    if (runningNetworkTransferCount_ == 0) return;
    const bool changes = runningNetworkTransferCount_ == 1;
    if (changes)
        for (auto& observer : inUseObservers_) observer(false);
    --runningNetworkTransferCount_;
    if (changes)
        for (auto& observer : inUseObservers_) observer(true);
}

}  // namespace mv::betasdk

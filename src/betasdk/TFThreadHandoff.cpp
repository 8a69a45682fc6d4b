/*
 * Runs functions on a chosen thread by queueing them in an object that lives there and waking its
 * event loop through an eventfd. A registry finds the object for a thread, and calls for a thread
 * without one go to the main thread. Nothing runs until the receiving thread's event loop does,
 * even when the caller is already on that thread.
 */
#include "betasdk/TFThreadHandoff.h"

#include <deque>
#include <map>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

#include "platform/foundation/RunLoop.h"

namespace mv::betasdk {

namespace {

class HandoffContext;

// This lock is taken before a context's own lock_, never after it; keep that order to avoid a
// deadlock.
struct Contexts {
    std::mutex lock;
    std::map<QThread*, HandoffContext*> byThread;
};

Contexts& contexts() {
    static auto* instance = new Contexts;  // used until the last thread is gone
    return *instance;
}

class HandoffContext final : public QObject {
public:
    // Must be constructed on the thread it serves, as both the notifier and the registry entry
    // belong to the current thread. Registering comes last, so no call arrives before the wake-up
    // is connected.
    HandoffContext() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        auto* notifier = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        std::lock_guard guard(contexts().lock);
        contexts().byThread[QThread::currentThread()] = this;
    }
    ~HandoffContext() override {
        {
            // Unregistering comes before the descriptor is closed, so postTo can no longer reach
            // it.
            std::lock_guard guard(contexts().lock);
            contexts().byThread.erase(thread());
        }
        ::close(wake_);
    }

    void post(std::function<void()> call) {
        {
            std::lock_guard guard(lock_);
            calls_.push_back(std::move(call));
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

private:
    void drain() {
        uint64_t count;
        // Resets the counter, so three posts may need only one wake-up. Reading before the swap
        // matters: a call added in between leaves the counter raised and at worst causes an empty
        // drain, while the reverse order could strand it.
        [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard guard(lock_);
            // The calls run without the lock, so they may post again; what they add waits for the
            // next drain.
            ready.swap(calls_);
        }
        for (auto& call : ready) call();
    }

    int wake_;
    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
};

HandoffContext* contextOf(QThread* thread) {
    std::lock_guard guard(contexts().lock);
    const auto found = contexts().byThread.find(thread);
    return found != contexts().byThread.end() ? found->second : nullptr;
}

// Posts to thread's context while the registry keeps it from being destroyed.
bool postTo(QThread* thread, std::function<void()>& call) {
    std::lock_guard guard(contexts().lock);
    const auto found = contexts().byThread.find(thread);
    // The call has not been moved yet, so tf_perform_on_thread can offer it to another thread.
    if (found == contexts().byThread.end()) return false;
    found->second->post(std::move(call));
    return true;
}

}  // namespace

QThread* tf_main_thread() {
    mv::RunLoop::ensureApplication();
    QThread* main = QCoreApplication::instance()->thread();
    // Other threads only get the pointer, since a context made there would be registered for the
    // wrong thread.
    if (QThread::currentThread() == main && contextOf(main) == nullptr) new HandoffContext;  // lives for the process
    return main;
}

QObject* tf_make_thread_context() { return new HandoffContext; }

QObject* tf_thread_context(QThread* thread) { return contextOf(thread); }

void tf_perform_on_thread(QThread* thread, std::function<void()> call) {
    QThread* main = tf_main_thread();
    if (postTo(thread != nullptr ? thread : main, call)) return;
    // A thread without a context: the main thread takes the call, through its context when it
    // has made one, else through Qt's own posting.
    if (postTo(main, call)) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace mv::betasdk

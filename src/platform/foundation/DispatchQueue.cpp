#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <exception>
#include <future>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {

// One pool for every global and serial queue. It grows well past the number of cores because
// blocks may wait on each other (or on the main thread) as they may on the platform.
QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* made = new QThreadPool();
        made->setMaxThreadCount(std::max(32, QThread::idealThreadCount() * 4));
        return made;
    }();
    return *p;
}

thread_local const DispatchQueue* currentSerialQueue = nullptr;

}  // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

const std::shared_ptr<DispatchQueue>& DispatchQueue::main() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Kind::Main, "main"));
    return *queue;
}

const std::shared_ptr<DispatchQueue>& DispatchQueue::global(Priority priority) {
    // The pool has no priorities; the four queues are kept apart only by their labels.
    static auto* queues = new std::shared_ptr<DispatchQueue>[4]{
        std::make_shared<DispatchQueue>(Kind::Global, "global.high"),
        std::make_shared<DispatchQueue>(Kind::Global, "global.default"),
        std::make_shared<DispatchQueue>(Kind::Global, "global.low"),
        std::make_shared<DispatchQueue>(Kind::Global, "global.background"),
    };
    return queues[int(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Kind::Serial, std::move(label));
}

void DispatchQueue::async(Block block) {
    switch (kind_) {
    case Kind::Main: {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            // A worker finishing while the program ends: no main loop will run the block again.
            if (QCoreApplication::closingDown()) return;
            RunLoop::ensureApplication();  // throws off the main thread
            app = QCoreApplication::instance();
        }
        // Posted events to one receiver are delivered in the order they were posted.
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
        return;
    }
    case Kind::Global:
        pool().start(std::move(block));
        return;
    case Kind::Serial: {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(block));
        if (draining_) return;
        draining_ = true;
        pool().start([self = shared_from_this()] { self->drain(); });
        return;
    }
    }
}

void DispatchQueue::drain() {
    const DispatchQueue* outer = currentSerialQueue;
    currentSerialQueue = this;
    for (;;) {
        Block block;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                draining_ = false;
                break;
            }
            block = std::move(pending_.front());
            pending_.pop_front();
        }
        block();
    }
    currentSerialQueue = outer;
}

void DispatchQueue::sync(const Block& block) {
    if (kind_ == Kind::Global || (kind_ == Kind::Main && RunLoop::isMainThread())) {
        block();
        return;
    }
    if (kind_ == Kind::Serial && currentSerialQueue == this)
        throw Exception(kInternalInconsistencyException, "sync on the serial queue \"" + label_ + "\" from inside it");
    std::promise<void> done;
    async([&] {
        try {
            block();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void DispatchQueue::after(TimeInterval delay, Block block) {
    const Date due{Clock::current().now().secondsSinceReferenceDate + std::max(delay, 0.0)};
    auto schedule = [due, self = shared_from_this(), block = std::move(block)]() mutable {
        auto timer = Timer::timer(0, false, [self, block = std::move(block)](Timer&) mutable {
            if (self->kind_ == Kind::Main) block();
            else self->async(std::move(block));
        });
        timer->setFireDate(due);
        RunLoop::main().addTimer(timer);
    };
    // Timers live on the main run loop.
    if (RunLoop::isMainThread()) schedule();
    else main()->async(std::move(schedule));
}

}  // namespace mv

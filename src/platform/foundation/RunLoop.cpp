#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoopNesting.h"

namespace mv {

// Wakes the loop when the earliest timer falls due. Each arming takes a fresh Qt timer id: Qt
// does not deliver a timer's event again while a handler of that same timer is still running,
// and a timer callback may run a nested loop that needs the next wake-up.
class TimerDriver : public QObject {
public:
    // `date`: the timer date the wake-up stands for.
    void arm(int milliseconds, Date date) {
        disarm();
        id_ = startTimer(milliseconds, Qt::PreciseTimer);
        date_ = date;
    }
    void disarm() {
        if (id_ != 0) killTimer(id_);
        id_ = 0;
    }
    bool isArmed() const { return id_ != 0; }
    Date date() const { return date_; }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != id_) return;
        disarm();
        RunLoop::main().fireDueTimers();
    }

private:
    int id_ = 0;
    Date date_;
};

// Learns whether the application took a quit. Qt's quits (QCoreApplication::quit, the last window
// closed) reach the application object as a Quit event, which a window that will not close may
// refuse; the event is handled here as the application would handle it, to see the answer. One
// that comes while no loop of Qt runs (posted as the windows closed, delivered after the
// application's loop returned) is not handed on: the application would set Qt's quit state,
// which every later event loop obeys at once.
class QuitWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Quit || object != QCoreApplication::instance()) return false;
        if (QThread::currentThread()->loopLevel() == 0) return true;
        event->accept();
        object->event(event);
        if (event->isAccepted() && !RunLoop::main().ending_) {
            RunLoop::main().ending_ = true;
            NotificationCenter::defaultCenter().postNotification(RunLoopWillEndNotification);
        }
        return true;
    }
};

namespace {

// A wake-up armed earlier than the earliest timer now needs is kept when it is at least this far
// off: it only finds nothing due and arms again, while re-arming on every change of a timer (a
// time-out started and ended with every request of a busy connection) costs far more.
constexpr TimeInterval kEarlyWakeMargin = 0.002;

// runUntilDate and runOnceBeforeDate in progress on the main thread.
int passDepth = 0;

// Counts a run of the loop for runLoopNestingLevel while it lasts.
class PassScope {
public:
    PassScope() { ++passDepth; }
    ~PassScope() { --passDepth; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
};

}  // namespace

int runLoopNestingLevel() { return QThread::currentThread()->loopLevel() + passDepth; }

bool RunLoop::isEarlier(const Timer& a, const Timer& b) {
    if (a.fireDate() != b.fireDate()) return a.fireDate() < b.fireDate();
    return a.sequence_ < b.sequence_;
}

void RunLoop::ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (!isMainThread())
        throw Exception(kInternalInconsistencyException, "the application object must be made on the main thread");
    static int argc = 1;
    static char name[] = "myVELTORA";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool RunLoop::isMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
    return syscall(SYS_gettid) == getpid();
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop() {
    ensureApplication();
    driver_ = new TimerDriver();
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new QuitWatcher(application));
}

int RunLoop::runApplicationLoop(const std::function<void()>& launch) {
    requireMainThread("RunLoop::runApplicationLoop");
    if (launch) QTimer::singleShot(0, QCoreApplication::instance(), launch);
    const int status = QCoreApplication::exec();
    ending_ = false;
    return status;
}

void RunLoop::requireMainThread(const char* what) const {
    if (!isMainThread())
        throw Exception(kInternalInconsistencyException, std::string(what) + " must be called on the main thread");
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    requireMainThread("RunLoop::addTimer");
    if (!timer || !timer->valid_ || timer->scheduled_) return;
    timer->scheduled_ = true;
    timer->sequence_ = nextSequence_++;
    timers_.push_back(timer);
    armDriver();
}

void RunLoop::removeTimer(Timer& timer) {
    if (!timer.scheduled_) return;
    timer.scheduled_ = false;
    std::erase_if(timers_, [&](const std::shared_ptr<Timer>& t) { return t.get() == &timer; });
    armDriver();
}

void RunLoop::timerDateChanged() { armDriver(); }

void RunLoop::performAfterDelay(const void* target, std::string selector, std::function<void()> call,
                                TimeInterval delay) {
    auto timer = Timer::timer(delay, false, [call = std::move(call)](Timer&) { call(); });
    timer->target_ = target;
    timer->selector_ = std::move(selector);
    addTimer(timer);
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    cancelWhere([&](const Timer& t) { return t.target_ != nullptr && t.target_ == target; });
}

void RunLoop::cancelPreviousPerformRequests(const void* target, std::string_view selector) {
    cancelWhere([&](const Timer& t) { return t.target_ != nullptr && t.target_ == target && t.selector_ == selector; });
}

void RunLoop::cancelWhere(const std::function<bool(const Timer&)>& match) {
    requireMainThread("RunLoop::cancelPreviousPerformRequests");
    std::vector<std::shared_ptr<Timer>> cancelled;
    for (const auto& t : timers_)
        if (match(*t)) cancelled.push_back(t);
    for (const auto& t : cancelled) t->invalidate();
}

std::optional<Date> RunLoop::nextTimerDate() const {
    const Timer* first = nullptr;
    for (const auto& t : timers_)
        if (first == nullptr || isEarlier(*t, *first)) first = t.get();
    if (first == nullptr) return std::nullopt;
    return first->fireDate();
}

void RunLoop::armDriver() {
    const std::optional<Date> next = nextTimerDate();
    if (!next) {
        driver_->disarm();
        return;
    }
    Clock& clock = Clock::current();
    const Date now = clock.now();
    const double wait = next->secondsSinceReferenceDate - now.secondsSinceReferenceDate;
    if (clock.isStepped()) {
        // A stepped clock moves only by hand: only timers already due need a wake-up.
        if (wait > 0) driver_->disarm();
        else if (!driver_->isArmed()) driver_->arm(0, *next);
        return;
    }
    if (driver_->isArmed()) {
        const Date armed = driver_->date();
        if (armed == *next || (armed <= now && wait <= 0)) return;
        if (armed < *next && armed.secondsSinceReferenceDate - now.secondsSinceReferenceDate >= kEarlyWakeMargin)
            return;
    }
    driver_->arm(wait <= 0 ? 0 : int(std::min(std::ceil(wait * 1000.0), 24.0 * 3600 * 1000)), *next);
}

void RunLoop::fireDueTimers() {
    const Date now = Clock::current().now();
    // Timers scheduled while this pass runs wait for the next pass, so a zero delay never runs
    // a call inside the pass that made it.
    const uint64_t limit = nextSequence_;
    for (;;) {
        std::shared_ptr<Timer> due;
        for (const auto& t : timers_)
            if (t->sequence_ < limit && t->fireDate() <= now && (!due || isEarlier(*t, *due))) due = t;
        if (!due) break;
        if (due->repeats_) {
            Date next{due->fireDate_.secondsSinceReferenceDate + due->interval_};
            if (next <= now) next = Date{now.secondsSinceReferenceDate + due->interval_};
            due->fireDate_ = next;
            armDriver();
        } else {
            removeTimer(*due);
        }
        due->fire();
    }
    armDriver();
}

void RunLoop::clockChanged() {
    // The wake-up set by the old clock means nothing under the new one.
    driver_->disarm();
    armDriver();
}

void RunLoop::stepClockTo(SteppedClock& clock, Date target) {
    requireMainThread("SteppedClock::advance");
    if (&Clock::current() != &clock) {
        clock.set(target);
        return;
    }
    for (;;) {
        const std::optional<Date> next = nextTimerDate();
        if (!next || *next > target) break;
        if (*next > clock.now()) clock.set(*next);
        fireDueTimers();
    }
    if (clock.now() < target) clock.set(target);
    fireDueTimers();
}

void RunLoop::passWithoutWaiting() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    fireDueTimers();
}

bool RunLoop::runUntilDate(Date date) {
    requireMainThread("RunLoop::runUntilDate");
    const PassScope pass;
    if (ending_) {
        passWithoutWaiting();
        return false;
    }
    Clock& clock = Clock::current();
    if (clock.isStepped()) {
        auto& stepped = static_cast<SteppedClock&>(clock);
        for (;;) {
            passWithoutWaiting();
            if (ending_) return false;
            if (stepped.now() >= date) return true;
            const std::optional<Date> next = nextTimerDate();
            const Date step = next && *next < date ? *next : date;
            if (step > stepped.now()) stepped.set(step);
            fireDueTimers();
        }
    }
    bool first = true;
    for (;;) {
        const double remaining = date.secondsSinceReferenceDate - clock.now().secondsSinceReferenceDate;
        if (remaining <= 0) {
            // A date already reached still gets one pass over what is ready.
            if (first) passWithoutWaiting();
            return !ending_;
        }
        first = false;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(int(std::min(std::ceil(remaining * 1000.0), 24.0 * 3600 * 1000)));
        loop.exec();
        // Only the deadline or the application's exit (QCoreApplication::exit, which every
        // later exec obeys at once) ends this loop.
        if (deadline.isActive()) ending_ = true;
        if (ending_) return false;
    }
}

bool RunLoop::runOnceBeforeDate(Date date) {
    requireMainThread("RunLoop::runOnceBeforeDate");
    const PassScope pass;
    Clock& clock = Clock::current();
    const double remaining = date.secondsSinceReferenceDate - clock.now().secondsSinceReferenceDate;
    if (remaining <= 0 || clock.isStepped() || ending_) {
        passWithoutWaiting();
        if (remaining <= 0 || ending_) return false;
        // Nothing waits in real time under a stepped clock: move it to the next due timer.
        const std::optional<Date> next = nextTimerDate();
        auto& stepped = static_cast<SteppedClock&>(clock);
        stepped.set(next && *next < date ? std::max(*next, stepped.now()) : date);
        fireDueTimers();
        return !ending_;
    }
    // Ends the wait at the date; kept between passes, as callers run pass after pass to one date.
    // A wake-up already set for this date or an earlier one serves: the pass may end early.
    static QTimer* wake = nullptr;
    static Date wakeDate;
    if (wake == nullptr) {
        wake = new QTimer();
        wake->setSingleShot(true);
        wake->setTimerType(Qt::PreciseTimer);
    }
    if (!wake->isActive() || wakeDate > date) {
        wake->start(int(std::min(std::ceil(remaining * 1000.0), 24.0 * 3600 * 1000)));
        wakeDate = date;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !ending_;
}

}  // namespace mv

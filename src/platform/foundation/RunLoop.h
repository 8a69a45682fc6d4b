#pragma once
// The main run loop over Qt's event loop. Timers, delayed calls and nested runs all read the one
// clock (Clock::current()); with a stepped clock, time moves only when a test steps it or when a
// nested run has nothing else to do.
//
// The loop needs an application object; the first use creates a QCoreApplication unless one
// (for instance the window layer's QGuiApplication) exists already. Main thread only, except
// where a function says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

class QObject;

namespace mv {

class TimerDriver;

// Posted (NotificationCenter, no object) when the program takes a quit: what waits for something
// outside any run of the loop (a question, a read on another thread) ends as its time-out would.
inline constexpr const char* RunLoopWillEndNotification = "RunLoopWillEndNotification";

class RunLoop {
public:
    static RunLoop& main();
    // Creates the QCoreApplication when no application object exists yet. Called by main() and
    // by anything that needs Qt's event loop before the run loop is used.
    static void ensureApplication();
    // Any thread.
    static bool isMainThread();

    void addTimer(const std::shared_ptr<Timer>& timer);

    // Calls `call` after `delay` seconds on this loop (a delay of 0 means a later pass of the
    // loop, never now). `target` and `selector` only identify the request for cancellation;
    // the call keeps alive whatever it captures.
    void performAfterDelay(const void* target, std::string selector, std::function<void()> call,
                           TimeInterval delay);
    // Cancels every pending delayed call of `target`, or only those with `selector`.
    void cancelPreviousPerformRequests(const void* target);
    void cancelPreviousPerformRequests(const void* target, std::string_view selector);

    // Runs the loop, nested when called from inside it, until `date`. With a stepped clock a
    // pass that finds nothing else to do moves the clock to the next due timer (or to `date`).
    // Returns false, early, when the program is ending.
    bool runUntilDate(Date date);
    // Runs one pass: handles what is ready, waiting for something to happen until `date` at the
    // latest. Returns false when `date` had already passed or the program is ending.
    bool runOnceBeforeDate(Date date);
    // Runs the application's own loop (QCoreApplication::exec) and returns its status, with
    // `launch` as the loop's first work: Qt takes a quit (QCoreApplication::quit, the last window
    // closed, Ctrl+Q) only while this loop runs, and forgets one asked for before. A quit taken
    // during the launch ends the launch's waits, and the loop once the launch has returned. Once
    // the loop has returned the program is no longer ending, and what runs after it (saving at
    // exit) may wait again.
    int runApplicationLoop(const std::function<void()>& launch = {});
    // Whether the program is ending: the application took a quit (the window closed, Ctrl+Q, an
    // end signal) and its loop is to return. Until it has, every run of this loop makes one pass
    // over what is ready without waiting and returns false, so that every wait built on it (a
    // question, a read on another thread, a request) gives up and lets the outermost loop end.
    // A quit that comes while no loop of Qt runs (posted as the windows closed, delivered after
    // the application's loop returned) ends nothing.
    bool isEnding() const { return ending_; }
    // The due date of the earliest scheduled timer, if any.
    std::optional<Date> nextTimerDate() const;

private:
    friend class Clock;
    friend class SteppedClock;
    friend class Timer;
    friend class TimerDriver;

    RunLoop();
    void removeTimer(Timer& timer);
    void timerDateChanged();
    void fireDueTimers();
    void armDriver();
    void clockChanged();
    void stepClockTo(SteppedClock& clock, Date target);
    void cancelWhere(const std::function<bool(const Timer&)>& match);
    void passWithoutWaiting();
    void requireMainThread(const char* what) const;
    static bool isEarlier(const Timer& a, const Timer& b);

    TimerDriver* driver_;
    std::vector<std::shared_ptr<Timer>> timers_;
    uint64_t nextSequence_ = 1;
    bool ending_ = false;
    friend class QuitWatcher;
};

}  // namespace mv

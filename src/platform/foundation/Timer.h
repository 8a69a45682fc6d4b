#pragma once
// A timer on the main run loop: fires once or repeatedly, read from the process's one clock.
// The run loop keeps a scheduled timer alive until it is invalidated (or, for a one-shot timer,
// has fired), so a timer's callback should hold its owner weakly.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

namespace mv {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // A timer not yet scheduled (`RunLoop::addTimer` schedules it).
    static std::shared_ptr<Timer> timer(TimeInterval interval, bool repeats, Callback callback);
    // A timer scheduled on the main run loop, first due `interval` seconds from now.
    static std::shared_ptr<Timer> scheduledTimer(TimeInterval interval, bool repeats, Callback callback);

    Timer(TimeInterval interval, bool repeats, Callback callback);

    // Stops the timer for good and releases its callback.
    void invalidate();
    bool isValid() const { return valid_; }
    // Calls the callback now; a one-shot timer is then invalidated.
    void fire();

    Date fireDate() const { return fireDate_; }
    void setFireDate(Date date);
    TimeInterval timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

private:
    friend class RunLoop;

    TimeInterval interval_;
    bool repeats_;
    Callback callback_;
    Date fireDate_;
    bool valid_ = true;
    bool scheduled_ = false;
    uint64_t sequence_ = 0;  // orders timers due at the same date by when they were scheduled

    // Delayed calls are timers that carry their target and selector for cancellation.
    const void* target_ = nullptr;
    std::string selector_;
};

}  // namespace mv

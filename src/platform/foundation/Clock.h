#pragma once
// The one clock that timers, delayed calls, nested runs and animations read. Tests install a
// SteppedClock and move time by hand, so time-outs are tested without waiting.

#include <atomic>
#include <memory>

#include "platform/foundation/Value.h"

namespace mv {

// A span of time in seconds.
using TimeInterval = double;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // True for a clock that only moves when told to.
    virtual bool isStepped() const { return false; }

    // The clock in use; the system clock unless a test installed another.
    static Clock& current();
    static std::shared_ptr<Clock> currentShared();
    // Installs a clock for the whole process; nullptr restores the system clock. Main thread only,
    // with no timer scheduled for a date the new clock would misread.
    static void setCurrent(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    Date now() const override { return Date::now(); }
};

class SteppedClock final : public Clock {
public:
    explicit SteppedClock(Date start = Date{0});
    Date now() const override { return Date{seconds_.load()}; }
    bool isStepped() const override { return true; }

    // Moves time forward by `seconds`, stopping at each timer of the main run loop that falls due
    // on the way and firing it with the clock reading its due date. Main thread only.
    void advance(TimeInterval seconds);

private:
    friend class RunLoop;
    void set(Date date) { seconds_.store(date.secondsSinceReferenceDate); }

    std::atomic<double> seconds_;
};

}  // namespace mv

#include "platform/foundation/Timer.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {
// A repeating timer with no interval would fire in every pass and starve the loop.
constexpr TimeInterval kMinimumRepeatInterval = 0.0001;
}  // namespace

Timer::Timer(TimeInterval interval, bool repeats, Callback callback)
    : interval_(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0)),
      repeats_(repeats),
      callback_(std::move(callback)),
      fireDate_{Clock::current().now().secondsSinceReferenceDate + interval_} {}

std::shared_ptr<Timer> Timer::timer(TimeInterval interval, bool repeats, Callback callback) {
    return std::make_shared<Timer>(interval, repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::scheduledTimer(TimeInterval interval, bool repeats, Callback callback) {
    auto t = timer(interval, repeats, std::move(callback));
    RunLoop::main().addTimer(t);
    return t;
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    callback_ = nullptr;
    target_ = nullptr;
    if (scheduled_) RunLoop::main().removeTimer(*this);
}

void Timer::fire() {
    if (!valid_) return;
    // A copy: the callback may invalidate this timer, which releases the stored one.
    const auto keepAlive = shared_from_this();
    const Callback callback = callback_;
    if (callback) callback(*this);
    if (!repeats_) invalidate();
}

void Timer::setFireDate(Date date) {
    fireDate_ = date;
    if (scheduled_) RunLoop::main().timerDateChanged();
}

}  // namespace mv

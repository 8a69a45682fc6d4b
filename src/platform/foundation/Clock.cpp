#include "platform/foundation/Clock.h"

#include <mutex>

#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {

std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Clock>& installed() {
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

}  // namespace

std::shared_ptr<Clock> Clock::currentShared() {
    std::lock_guard lock(clockMutex());
    return installed();
}

Clock& Clock::current() {
    // The installed clock is replaced only on the main thread between tests' phases, and the
    // previous one is kept alive (see setCurrent), so the reference stays valid.
    std::lock_guard lock(clockMutex());
    return *installed();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<SystemClock>();
    {
        std::lock_guard lock(clockMutex());
        // Readers on other threads may still hold a reference to the old clock.
        static auto* retired = new std::vector<std::shared_ptr<Clock>>();
        retired->push_back(installed());
        installed() = std::move(clock);
    }
    RunLoop::main().clockChanged();
}

SteppedClock::SteppedClock(Date start) : seconds_(start.secondsSinceReferenceDate) {}

void SteppedClock::advance(TimeInterval seconds) {
    const Date target{now().secondsSinceReferenceDate + (seconds > 0 ? seconds : 0)};
    RunLoop::main().stepClockTo(*this, target);
}

}  // namespace mv

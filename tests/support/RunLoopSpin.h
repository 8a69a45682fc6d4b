#pragma once
// Runs the main run loop in short passes until a condition holds, for at most a few real seconds.
// Under a stepped clock the passes only handle I/O and timers already due; time moves when the
// test advances the clock.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/RunLoop.h"

inline bool spinUntil(const std::function<bool()>& done, double realSeconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        mv::RunLoop::main().runOnceBeforeDate(mv::Clock::current().now());
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

// Runs passes for a short real time, for checks that something does not happen.
inline void spinFor(double realSeconds) {
    spinUntil([] { return false; }, realSeconds);
}

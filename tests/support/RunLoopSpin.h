#pragma once
// Runs the main run loop in short passes until a condition holds, for at most a few real seconds.
// Under a stepped clock the passes only handle I/O and timers already due; time moves when the
// test advances the clock.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/RunLoop.h"

// Runs passes until `done` for as long as `progress` keeps changing: a long piece of work goes on
// at whatever pace a loaded machine gives it, and the wait gives up only after `stallSeconds`
// without any change.
inline bool spinWhileAdvancing(const std::function<bool()>& done, const std::function<size_t()>& progress,
                               double stallSeconds) {
    size_t last = progress();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stallSeconds);
    while (!done()) {
        if (const size_t now = progress(); now != last) {
            last = now;
            deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stallSeconds);
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        mv::RunLoop::main().runOnceBeforeDate(mv::Clock::current().now());
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

inline bool spinUntil(const std::function<bool()>& done, double realSeconds = 5) {
    return spinWhileAdvancing(done, [] { return size_t(0); }, realSeconds);
}

// Runs passes until `done`, a stepped clock moved on `step` seconds after each pass that did not
// bring it: for a wait that only a timer of the code under test ends (a question's time-out, a
// screen settling), as a person waits.
inline bool spinStepping(const std::function<bool()>& done, double step, double realSeconds = 60) {
    auto* stepped = dynamic_cast<mv::SteppedClock*>(&mv::Clock::current());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        mv::RunLoop::main().runOnceBeforeDate(mv::Clock::current().now());
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        if (stepped) stepped->advance(step);
    }
    return true;
}

// Runs passes for a short real time, for checks that something does not happen.
inline void spinFor(double realSeconds) {
    spinUntil([] { return false; }, realSeconds);
}

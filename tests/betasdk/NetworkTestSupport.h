#pragma once
// Waiting for the SDK's threads in tests: the main thread handles its events until a condition
// holds (at most `seconds` of real time).

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "platform/foundation/RunLoop.h"

inline bool runUntil(const std::function<bool()>& done, double seconds = 15) {
    mv::RunLoop::ensureApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

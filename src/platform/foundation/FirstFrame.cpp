#include "platform/foundation/FirstFrame.h"

#include <QCoreApplication>
#include <QTimer>

#include <mutex>
#include <vector>

namespace mv {

namespace {

// A window that the display never draws (minimised at once, on a display that shows nothing) must
// not hold the work back for good.
constexpr int kLongestWaitMilliseconds = 3000;

std::mutex lock;
bool starting = false;
std::vector<std::function<void()>> kept;

void endStart() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(lock);
        if (!starting) return;
        starting = false;
        work.swap(kept);
    }
    for (auto& w : work) w();
}

}  // namespace

void afterFirstFrame(std::function<void()> work) {
    {
        std::lock_guard guard(lock);
        if (starting) {
            kept.push_back(std::move(work));
            return;
        }
    }
    work();
}

namespace FirstFrame {

bool startUnderWay() {
    std::lock_guard guard(lock);
    return starting;
}

void beginStart() {
    std::lock_guard guard(lock);
    starting = true;
}

void launchEnded(bool windowShown) {
    if (!windowShown) {
        endStart();
        return;
    }
    QTimer::singleShot(kLongestWaitMilliseconds, QCoreApplication::instance(), endStart);
}

void framePresented() {
    {
        std::lock_guard guard(lock);
        if (!starting) return;
    }
    // On the next turn of the loop, once the frame has gone to the display.
    QTimer::singleShot(0, QCoreApplication::instance(), endStart);
}

}  // namespace FirstFrame

}  // namespace mv

#include "platform/foundation/EndSignals.h"

#include "platform/foundation/EndBound.h"
#include "platform/foundation/RunLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mv {

namespace {

// Written by the handler, read on the main loop. Non-blocking at both ends: a handler never
// waits on a full pipe (a byte already there says the same), and the loop reads it empty.
int endPipe[2] = {-1, -1};

void onEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    // The end is bounded from here, even while the main thread is held by a write.
    endSignalled();
    errno = saved;
}

}  // namespace

void catchEndSignals() {
    static const bool caught = [] {
        if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::perror("cannot catch the end signals, which then end the program at once");
            return false;
        }
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
        return true;
    }();
    (void)caught;
}

void takeEndSignals(std::function<void()> take) {
    catchEndSignals();
    if (endPipe[0] < 0) return;
    RunLoop::main();  // makes the application object when none exists yet
    auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [take = std::move(take)] {
        char bytes[64];
        while (::read(endPipe[0], bytes, sizeof bytes) > 0) {
        }
        take();
    });
}

}  // namespace mv

#include "app/ViewDumpSignal.h"

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileDescriptorSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/view/PresentedFrames.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/view/WindowHost.h"
#include "shell/UIViewDump.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace mv {

namespace {

int signalPipe[2] = {-1, -1};
// Watches the pipe until the application ends (its notifier must go before the application object).
std::shared_ptr<FileDescriptorSource> dumpSource;

// Each request passes on the number its sender gave it (sigqueue's value), 0 from a plain kill.
// Writes of this size to a pipe are atomic, so the reader always finds whole numbers.
void requestDump(int, siginfo_t* info, void*) {
    const int saved = errno;
    const uint32_t number = info && info->si_code == SI_QUEUE ? uint32_t(info->si_value.sival_int) : 0;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &number, sizeof number);
    errno = saved;
}

void writeDump(const std::filesystem::path& path, unsigned count) {
    std::string text = "dump " + std::to_string(count) + "\n";
    const PresentedFrames::State screen = PresentedFrames::current();
    text += "frame " + std::to_string(screen.frames) + (screen.behind ? " behind" : "") + "\n";
    for (UIWindow* window : UIWindow::windows()) {
        text += "window";
        if (window->isKeyWindow()) text += " key";
        if (window->hasKeyboardFocus()) text += " focused";
        // The part of it the desktop window shows, which the picture's pixels map to.
        const CGRect shown = WindowHost::shownBounds(*window);
        char place[96];
        std::snprintf(place, sizeof place, " shown %g %g %g %g", shown.origin.x, shown.origin.y, shown.size.width, shown.size.height);
        text += place;
        text += "\n" + describeViewTree(*window);
    }
    Error error;
    if (!writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &error))
        logSystemf("view dump: %s", error.localizedDescription().c_str());
}

}  // namespace

void installViewDumpOnSignal() {
    const char* file = std::getenv("MYVELTORA_VIEW_DUMP");
    if (!file || !*file || signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // The handler only writes the request's number; the dump runs on the main loop. It is numbered
    // as the last request asked, so that a sender whose earlier request was answered late never
    // takes that answer for the one to its own; a request without a number counts on.
    dumpSource = std::make_shared<FileDescriptorSource>(signalPipe[0], FileDescriptorSource::Event::Readable,
                                                        [path = std::filesystem::path(file), count = 0u]() mutable {
                                                            uint32_t numbers[16];
                                                            ssize_t got = 0;
                                                            while ((got = ::read(signalPipe[0], numbers, sizeof numbers)) > 0)
                                                                for (size_t i = 0; i < size_t(got) / sizeof *numbers; ++i)
                                                                    count = numbers[i] ? numbers[i] : count + 1;
                                                            writeDump(path, count);
                                                        });
    NotificationCenter::defaultCenter().addObserver(dumpSource, UIApplicationWillTerminateNotification, nullptr,
                                                    [](const Notification&) {
                                                        std::signal(SIGUSR1, SIG_IGN);
                                                        dumpSource.reset();
                                                    });
    struct sigaction action{};
    action.sa_sigaction = requestDump;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace mv

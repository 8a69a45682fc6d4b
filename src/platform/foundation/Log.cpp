#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr const char* kIdent = "myVELTORA";

// A description of its own of the terminal on standard error, that never waits; -1 when it cannot
// be had (no /proc), where standard error is then written only while it takes a line at once.
void writeToTerminal(const iovec (&pieces)[2]) {
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        [[maybe_unused]] const ssize_t written = ::writev(own, pieces, 2);
        ::close(own);
        return;
    }
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT)) {
        [[maybe_unused]] const ssize_t written = ::writev(STDERR_FILENO, pieces, 2);
    }
}

// One datagram to the system log's socket, as syslog(3) sends it (which takes a lock and may
// wait on a full socket): refused at once when the log takes nothing now.
void sendToSystemLog(std::string_view message) {
    char head[64];
    const int length = std::snprintf(head, sizeof head, "<%d>%s[%d]: ", LOG_USER | LOG_NOTICE, kIdent, int(::getpid()));
    if (length <= 0) return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strcpy(at.sun_path, "/dev/log");
    iovec pieces[2] = {{head, size_t(length)}, {const_cast<char*>(message.data()), message.size()}};
    msghdr datagram{};
    datagram.msg_name = &at;
    datagram.msg_namelen = sizeof at;
    datagram.msg_iov = pieces;
    datagram.msg_iovlen = 2;
    [[maybe_unused]] const ssize_t sent = ::sendmsg(fd, &datagram, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// `fd` anew, on a description of its own that does not wait; kept as it was where it is no pipe
// or terminal (a file, /dev/null, a socket, which the kernel cannot open anew) or cannot be had.
void reopenWithoutWaiting(int fd) {
    struct stat what {};
    if (::fstat(fd, &what) != 0 || !(S_ISFIFO(what.st_mode) || (S_ISCHR(what.st_mode) && ::isatty(fd)))) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (own < 0) return;
    ::dup2(own, fd);
    ::close(own);
}

// A line to the terminal on standard error. Where it does not wait (writeStandardOutputWithoutWaiting),
// a terminal that takes the line only after a moment (its reader behind on a busy machine) is
// waited on that moment; one that took nothing meanwhile (paused, or nobody reads it) drops the
// line, and is not waited on again until it takes one at once.
void writeLineToTerminal(std::string line) {
    constexpr int kMoment = 250;  // milliseconds
    static std::atomic<bool> stuck{false};
    line += '\n';
    size_t written = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMoment);
    while (written < line.size()) {
        const ssize_t taken = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (taken > 0) {
            written += size_t(taken);
            continue;
        }
        if (taken < 0 && errno == EINTR) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd room{STDERR_FILENO, POLLOUT, 0};
        if (taken < 0 && errno == EAGAIN && !stuck && left.count() > 0 && ::poll(&room, 1, int(left.count())) == 1) continue;
        break;
    }
    stuck = written < line.size();
}

}  // namespace

void logSystem(std::string_view message) {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog(kIdent, LOG_PID, LOG_USER); });
    const std::string line(message);
    syslog(LOG_NOTICE, "%s", line.c_str());
    if (isatty(STDERR_FILENO)) writeLineToTerminal(line);
}

void logSystemf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = stringWithFormatV(format, args);
    va_end(args);
    logSystem(text);
}

void logSystemWithoutWaiting(std::string_view message) {
    sendToSystemLog(message);
    if (!::isatty(STDERR_FILENO)) return;
    char newline = '\n';
    const iovec pieces[2] = {{const_cast<char*>(message.data()), message.size()}, {&newline, 1}};
    writeToTerminal(pieces);
}

void ignoreSignalsOfWrites() {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (int signal : {SIGPIPE, SIGTTOU}) ::sigaction(signal, &ignored, nullptr);
}

void writeStandardOutputWithoutWaiting() {
    static const bool done = [] {
        reopenWithoutWaiting(STDOUT_FILENO);
        reopenWithoutWaiting(STDERR_FILENO);
        return true;
    }();
    (void)done;
}

}  // namespace mv

#include "platform/graphics/PictureReaderWatch.h"

#include "platform/graphics/PictureReaderLog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace mv {

namespace {

// How often the reader is looked at, whether or not it sends anything.
constexpr double kLookSeconds = 0.01;
// The most of the clock one look counts: a longer gap is the program's own (stopped from the
// terminal, or kept from running), not the reader's.
constexpr double kMostOfOneLook = 0.25;
// The plain clock's backstop, in clock ceilings: a reader kept waiting for cores this long is
// ended as held up.
constexpr double kBackstopCeilings = 5;

double seconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int openRecord(pid_t reader, const char* name) {
    return open(("/proc/" + std::to_string(reader) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
}

// The record read again from its start; empty when the reader is gone.
std::string reread(int record) {
    char text[512];
    const ssize_t got = record >= 0 ? pread(record, text, sizeof text - 1, 0) : -1;
    return got > 0 ? std::string(text, size_t(got)) : std::string();
}

}  // namespace

ReaderWatch::ReaderWatch(pid_t reader, int socket, ReaderLog* log, ReaderCeilings ceilings)
    : reader_(reader), socket_(socket), log_(log), ceilings_(ceilings) {
    watchesCpu_ = clock_getcpuclockid(reader, &cpuClock_) == 0;
    schedstat_ = openRecord(reader, "schedstat");
    stat_ = openRecord(reader, "stat");
    cpuStart_ = cpuSeconds();
    clockStart_ = lastLook_ = seconds(CLOCK_MONOTONIC);
    waitsStart_ = coreWaits();
}

ReaderWatch::~ReaderWatch() {
    if (schedstat_ >= 0) close(schedstat_);
    if (stat_ >= 0) close(stat_);
}

bool ReaderWatch::receive(void* into, size_t size) {
    char* at = static_cast<char*>(into);
    while (size > 0) {
        pollfd ready[2] = {{socket_, POLLIN, 0}, {log_ ? log_->descriptor() : -1, POLLIN, 0}};
        const int polled = poll(ready, 2, int(kLookSeconds * 1000));
        if (polled < 0 && errno != EINTR) return kill(ReaderEnd::Gone);
        if (polled > 0 && ready[1].revents) log_->drain();
        if (polled > 0 && ready[0].revents) {
            const ssize_t got = recv(socket_, at, size, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return kill(ReaderEnd::Gone);
            if (got > 0) {
                at += got;
                size -= size_t(got);
            }
        }
        if (seconds(CLOCK_MONOTONIC) - lastLook_ >= kLookSeconds && !withinCeilings()) return false;
    }
    return true;
}

bool ReaderWatch::awaitTaken(uint8_t mark, bool started) {
    const double cpuCeiling = started ? ceilings_.cpuSeconds : std::exchange(ceilings_.cpuSeconds, 0);
    uint8_t taken = 0;
    const bool received = receive(&taken, 1);
    ceilings_.cpuSeconds = cpuCeiling;
    if (!received) return false;
    if (taken != mark) return kill(ReaderEnd::Gone);
    if (!started) cpuStart_ = cpuSeconds();
    return true;
}

bool ReaderWatch::withinCeilings() {
    const double now = seconds(CLOCK_MONOTONIC);
    running_ += std::min(now - lastLook_, kMostOfOneLook);
    lastLook_ = now;
    if (ceilings_.cpuSeconds > 0 && cpuSeconds() - cpuStart_ > ceilings_.cpuSeconds) return kill(ReaderEnd::TooLong);
    if (stopped()) return kill(ReaderEnd::Stopped);
    // One thread waits no longer than the clock runs: the kernel counts a wait when the thread
    // gets its core, in one lump, so the totals are compared, not each look's.
    if (running_ - (coreWaits() - waitsStart_) > ceilings_.clockSeconds) return kill(ReaderEnd::TooLong);
    if (now - clockStart_ > ceilings_.clockSeconds * kBackstopCeilings) return kill(ReaderEnd::HeldUp);
    return true;
}

bool ReaderWatch::kill(ReaderEnd why) {
    ::kill(reader_, SIGKILL);
    ended_ = why;
    return false;
}

double ReaderWatch::cpuSeconds() const { return watchesCpu_ ? seconds(cpuClock_) : 0; }

double ReaderWatch::coreWaits() {
    // A record not read (the reader gone) leaves the last one counted.
    unsigned long long running = 0, waiting = 0;
    if (sscanf(reread(schedstat_).c_str(), "%llu %llu", &running, &waiting) == 2) waits_ = double(waiting) / 1e9;
    return waits_;
}

bool ReaderWatch::stopped() const {
    // The state is the field after the name, which is in parentheses and may hold any character.
    const std::string line = reread(stat_);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 1] == ' ' &&
           (line[name + 2] == 'T' || line[name + 2] == 't');
}

}  // namespace mv

#include "platform/graphics/PictureReaderWatch.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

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
// The most of the clock one look counts: a longer gap is the program's own (stopped with its
// reader from the terminal, or kept from running), not the reader's.
constexpr double kMostOfOneLook = 0.25;
// A reader stopped this long is ended: it makes no progress until someone continues it.
constexpr double kStoppedSeconds = 2;
// The plain clock's backstop, in clock ceilings: a reader kept waiting for cores this long is
// ended as held up.
constexpr double kBackstopCeilings = 5;

double seconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

ReaderWatch::ReaderWatch(pid_t reader, int socket, ReaderCeilings ceilings)
    : reader_(reader), socket_(socket), ceilings_(ceilings) {
    watchesCpu_ = clock_getcpuclockid(reader, &cpuClock_) == 0;
    cpuStart_ = cpuSeconds();
    clockStart_ = lastLook_ = seconds(CLOCK_MONOTONIC);
    newCoreWaits();
}

bool ReaderWatch::receive(void* into, size_t size) {
    char* at = static_cast<char*>(into);
    while (size > 0) {
        pollfd ready{socket_, POLLIN, 0};
        const int polled = poll(&ready, 1, int(kLookSeconds * 1000));
        if (polled < 0 && errno != EINTR) return kill(ReaderEnd::Gone);
        if (polled > 0) {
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

bool ReaderWatch::withinCeilings() {
    const double now = seconds(CLOCK_MONOTONIC);
    const double elapsed = std::min(now - lastLook_, kMostOfOneLook);
    lastLook_ = now;
    const double waited = double(newCoreWaits()) / 1e9;
    if (ceilings_.cpuSeconds > 0 && cpuSeconds() - cpuStart_ > ceilings_.cpuSeconds) return kill(ReaderEnd::TooLong);
    if (stopped()) {
        if (stoppedSince_ < 0) stoppedSince_ = now;
        if (now - stoppedSince_ > kStoppedSeconds) return kill(ReaderEnd::HeldUp);
    } else {
        stoppedSince_ = -1;
        // Several threads may wait at once: the time counted never goes below none.
        counted_ += std::max(0.0, elapsed - waited);
        if (counted_ > ceilings_.clockSeconds) return kill(ReaderEnd::TooLong);
    }
    if (now - clockStart_ > ceilings_.clockSeconds * kBackstopCeilings) return kill(ReaderEnd::HeldUp);
    return true;
}

bool ReaderWatch::kill(ReaderEnd why) {
    ::kill(reader_, SIGKILL);
    ended_ = why;
    return false;
}

double ReaderWatch::cpuSeconds() const { return watchesCpu_ ? seconds(cpuClock_) : 0; }

uint64_t ReaderWatch::newCoreWaits() {
    const std::string tasks = "/proc/" + std::to_string(reader_) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder) return 0;
    uint64_t added = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        FILE* stats = fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "re");
        if (!stats) continue;
        unsigned long long running = 0, waiting = 0;
        if (fscanf(stats, "%llu %llu", &running, &waiting) == 2) {
            // A thread's waits are counted as they grow; those of one that ended stay counted.
            uint64_t& seen = coreWaits_[pid_t(std::stol(entry->d_name))];
            if (waiting > seen) added += waiting - std::exchange(seen, waiting);
        }
        fclose(stats);
    }
    closedir(folder);
    return added;
}

bool ReaderWatch::stopped() const {
    // The state is the field after the name, which is in parentheses and may hold any character.
    FILE* stat = fopen(("/proc/" + std::to_string(reader_) + "/stat").c_str(), "re");
    if (!stat) return false;
    char line[512] = {};
    const bool read = fgets(line, sizeof line, stat) != nullptr;
    fclose(stat);
    const char* name = read ? strrchr(line, ')') : nullptr;
    return name && name[1] == ' ' && (name[2] == 'T' || name[2] == 't');
}

}  // namespace mv

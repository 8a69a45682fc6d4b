#pragma once
// How the program waits for a picture reader's answer (PictureReader.h): it reads the answer off
// the reader's socket and, on a timer of its own whatever the reader sends, looks at the reader's
// CPU time and at the time it was neither waiting for a core nor stopped, and kills it past either
// ceiling. A reader that waited for a core is not a slow picture: on a busy machine its clock is
// counted without those waits. A reader that was stopped, or that waited past a far backstop of
// the plain clock, is ended as held up, not as slow.
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace mv {

// Why a reader's answer did not come whole.
enum class ReaderEnd {
    Answered,
    // Killed past its CPU or clock ceiling: the picture.
    TooLong,
    // Killed when stopped for a while, or past the backstop waiting for cores: not the picture.
    HeldUp,
    // Its socket closed or failed: it ended by itself.
    Gone,
};

struct ReaderCeilings {
    double cpuSeconds = 0;    // 0: not watched (a test of the kernel's limit alone)
    double clockSeconds = 0;  // of time running or sleeping, not waiting for a core
};

class ReaderWatch {
public:
    ReaderWatch(pid_t reader, int socket, ReaderCeilings ceilings);
    // Reads `size` bytes of the answer into `into`; false when the reader ended or was killed first.
    bool receive(void* into, size_t size);
    ReaderEnd ended() const { return ended_; }

private:
    // Looks at the reader; kills it and says why when it is past a ceiling.
    bool withinCeilings();
    bool kill(ReaderEnd why);
    double cpuSeconds() const;
    // Nanoseconds its threads have waited for a core since the last look (/proc/PID/task/*/schedstat).
    uint64_t newCoreWaits();
    bool stopped() const;

    pid_t reader_;
    int socket_;
    ReaderCeilings ceilings_;
    clockid_t cpuClock_{};
    bool watchesCpu_ = false;
    double cpuStart_ = 0, clockStart_ = 0, lastLook_ = 0, counted_ = 0, stoppedSince_ = -1;
    std::map<pid_t, uint64_t> coreWaits_;
    ReaderEnd ended_ = ReaderEnd::Answered;
};

}  // namespace mv

#pragma once
// How the program waits for a picture reader's answer (PictureReader.h): it reads the answer off
// the reader's socket, and the reader's standard error into the program's (PictureReaderLog.h),
// and, on a timer of its own whatever the reader sends, looks at the reader's CPU time and at the
// time its own thread (the one that decodes) was not waiting for a core, and kills it past either
// ceiling. A reader that waited for a core is not a slow picture: on a busy machine its clock is
// counted without those waits; only that thread's are counted, so that its other threads' waits,
// however many, hold off no clock. A look costs the same whatever the reader does: two records of
// the kernel's, read again. A reader that stops is ended at once (it is in a session of its own,
// so nothing but itself or someone with a debugger stops it); one that waited past a far backstop
// of the plain clock is ended as held up, not as slow.
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

namespace mv {

class ReaderLog;

// Why a reader's answer did not come whole.
enum class ReaderEnd {
    Answered,
    // Killed past its CPU or clock ceiling: the picture.
    TooLong,
    // Killed when it stopped.
    Stopped,
    // Killed past the backstop waiting for cores: not the picture.
    HeldUp,
    // Its socket closed or failed: it ended by itself.
    Gone,
};

struct ReaderCeilings {
    double cpuSeconds = 0;    // 0: not watched (a test of the kernel's limit alone)
    double clockSeconds = 0;  // of time its own thread was running or sleeping, not waiting for a core
};

class ReaderWatch {
public:
    // `log` (none: not read) is the reader's standard error.
    ReaderWatch(pid_t reader, int socket, ReaderLog* log, ReaderCeilings ceilings);
    ~ReaderWatch();
    ReaderWatch(const ReaderWatch&) = delete;
    ReaderWatch& operator=(const ReaderWatch&) = delete;
    // Reads `size` bytes of the answer into `into`; false when the reader ended or was killed first.
    bool receive(void* into, size_t size);
    // Waits for the reader's `mark` that it has taken the request, its clock watched but not its
    // CPU, which is counted from then on: a reader's start is not the picture's doing. A reader
    // kept for a run (`started`) has long started, and has read outside pictures: its CPU counts
    // from the request's sending, the wait for the mark too. False when it ended or was killed
    // first, or sent another byte (then it is killed).
    bool awaitTaken(uint8_t mark, bool started = false);
    ReaderEnd ended() const { return ended_; }

private:
    // Looks at the reader; kills it and says why when it is past a ceiling.
    bool withinCeilings();
    bool kill(ReaderEnd why);
    double cpuSeconds() const;
    // Seconds its own thread has waited for a core (/proc/PID/schedstat).
    double coreWaits();
    bool stopped() const;

    pid_t reader_;
    int socket_;
    ReaderLog* log_;
    ReaderCeilings ceilings_;
    clockid_t cpuClock_{};
    bool watchesCpu_ = false;
    // The kernel's records of the reader, opened once.
    int schedstat_ = -1, stat_ = -1;
    double cpuStart_ = 0, clockStart_ = 0, lastLook_ = 0, waitsStart_ = 0, waits_ = 0;
    // Seconds of the clock counted.
    double running_ = 0;
    ReaderEnd ended_ = ReaderEnd::Answered;
};

}  // namespace mv

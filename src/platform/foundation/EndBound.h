#pragma once
// The end of the program is bounded: once it begins (an end signal caught, the application's loop
// over for good, or the last try to save begun), the process ends within kEndBound seconds
// whatever holds it, a flush that the disk does not answer included, and the steps after the last
// try too (the beta-testing session's end, the libraries' teardown): the bound holds until the
// process is gone. As it begins, the user's changes not yet written are named in the log; as the
// bound lapses, those still not written are logged as lost, with what held the end, and the
// process ends at once (its threads and destructors left as they are). A session that sends
// SIGKILL a few seconds after SIGTERM thus finds the loss in the log. The watch is a thread of its
// own that waits on no write and on no lock held across one, so that a main thread held by a
// write, by a paused terminal or by standard error's lock cannot hold the end. A process that
// never starts it (a test) logs and bounds nothing but its last try, and its end is over with it.
//
// A quit the user asked for is not ended by the bound until its loop is over: its last try bounds
// each flush instead (BoundedFlush.h), and what is then not written is the user's to decide on.
#include "platform/foundation/Clock.h"

#include <chrono>

namespace mv {

inline constexpr TimeInterval kEndBound = 4;

// Starts the watch. Main thread, once, early (before the end signals may come).
void watchTheEnd();
// The last try to save begins: the unsaved are named (once an end) and the bound runs (from the
// first begin of this end). Main thread.
void beginTheEnd();
// A quit the user asked for begins its last try: the unsaved are named as at an end, and each
// flush is bounded, but nothing ends the program. endTheEnd(false) calls it off. Main thread.
void beginQuitting();
// The last try is over: the program ends now (`ended`: the lost are logged, and the bound holds
// on until the process is gone), or goes on because the user kept it open (all called off).
// Main thread.
void endTheEnd(bool ended);
// The application's loop is over for good: the bound runs from here, and the unsaved are named,
// while the watch runs (a process without it may run another loop). Main thread.
void endBegun();
// From the end signals' handler: async-signal-safe.
void endSignalled();
// A last step of the watch as the bound lapses, just before it ends the process (what a plain copy
// of the home would fail on goes): run on a thread of its own and given a moment at most, so that
// a disk that does not answer holds the end no longer. It must take no lock and read only what was
// set before it ran. Any thread; a later call replaces it.
void atTheBound(void (*step)());

// A step of the end that may be held (a text that lives as long as the program), named in the
// log when the bound lapses while it runs. Main thread.
class EndStep {
public:
    explicit EndStep(const char* what);
    ~EndStep();
    EndStep(const EndStep&) = delete;
    EndStep& operator=(const EndStep&) = delete;

private:
    const char* before_;
};

// When a flush begun at `begun` is given up on: kEndBound after it while an end or a quit is
// under way, and never past a moment before the end's own bound; max() while neither is. Any
// thread.
std::chrono::steady_clock::time_point flushGivenUpAt(std::chrono::steady_clock::time_point begun);

}  // namespace mv

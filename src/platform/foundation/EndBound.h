#pragma once
// The end of the program is bounded: once it begins (an end signal caught, or the last try to
// save begun), the process ends within kEndBound seconds whatever holds it, a flush that the disk
// does not answer included. As it begins, the user's changes not yet written are named in the
// log; as the bound lapses, those still not written are logged as lost, and the process ends at
// once (its threads and destructors left as they are). A session that sends SIGKILL a few seconds
// after SIGTERM thus finds the loss in the log. The watch is a thread of its own, so that a main
// thread held by a write cannot hold the end; a process that never starts it (a test) logs and
// bounds nothing.
//
// A quit the user asked for is not ended by the bound: its last try bounds each flush instead
// (BoundedFlush.h), and what is then not written is the user's to decide on.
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
// The last try is over: the program ends now (`ended`), or goes on because the user kept it open.
// Main thread.
void endTheEnd(bool ended);
// From the end signals' handler: async-signal-safe.
void endSignalled();
// When a flush begun at `begun` is given up on: kEndBound after it while an end or a quit is
// under way, and never past a moment before the end's own bound; max() while neither is. Any
// thread.
std::chrono::steady_clock::time_point flushGivenUpAt(std::chrono::steady_clock::time_point begun);

}  // namespace mv

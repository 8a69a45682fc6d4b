#pragma once
// A flush to the disk that the end of the program, or a quit the user asked for, can give up on.
// While flushes are bounded (EndBound.h), a flush runs on a thread of its own and is waited for
// until its bound; one not over by then is left to finish by itself (its own descriptor with it),
// and its disk is taken as not answering: every later write there fails at once (ETIMEDOUT)
// until that flush is over, so that a disk that hangs holds neither the window nor the end.
// Unbounded, a flush is the plain call, waited for as long as the disk takes.
#include <filesystem>

namespace mv {

// Flushes `fd` (fsync): 0, or the errno; ETIMEDOUT when it was given up on. Any thread.
int flushFile(int fd);
// Whether a flush given up on is still going on the disk that holds `folder`.
bool diskDoesNotAnswer(const std::filesystem::path& folder);
// For tests: the call that flushes (fsync's stand-in); null puts fsync back.
void setFlushCallForTesting(int (*flush)(int fd));

}  // namespace mv

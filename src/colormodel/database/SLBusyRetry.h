#pragma once
// The busy rule of the database wrapper: an operation that SQLite answers with busy or locked
// sleeps 20 microseconds and tries again, without limit or up to a retry limit.

#include <functional>
#include <string>

namespace mv {

struct SLBusyPlace {
    int limit;                 // 0: retry without limit
    const char* operation;     // logged with the line when giving up
    int line;
    std::string databasePath;
    bool closing = false;      // closing logs its own give-up message
};

// Answers the first result that is neither busy nor locked, or the last busy answer when the
// limit is reached (then `gaveUp` is set). `beforeRetry` sees each busy or locked answer first.
int retryWhileBusy(const SLBusyPlace& place, const std::function<int()>& attempt,
                   const std::function<void(int result)>& beforeRetry = {}, bool* gaveUp = nullptr);

}  // namespace mv

/*
 * Runs one SQLite call over and over until it answers something other than busy or locked,
 * blocking the calling thread between attempts.
 */
#include "colormodel/database/SLBusyRetry.h"

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "platform/foundation/Log.h"

namespace mv {

int retryWhileBusy(const SLBusyPlace& place, const std::function<int()>& attempt,
                   const std::function<void(int result)>& beforeRetry, bool* gaveUp) {
    int retries = 0;
    for (;;) {
        const int result = attempt();
        if (result != SQLITE_BUSY && result != SQLITE_LOCKED) return result;
        if (beforeRetry) beforeRetry(result);
        // With a limit of 2 the counter passes at 0, 1 and 2 and stops at 3, so the fourth busy
        // answer is returned. A limit of 0 skips the counting.
        if (place.limit != 0 && retries++ > place.limit) {
            if (place.closing) {
                logSystemf("%s:%d", place.operation, place.line);
                logSystem("Database busy, unable to close");
            } else {
                logSystemf("%s:%d Database busy (%s)", place.operation, place.line, place.databasePath.c_str());
                logSystem("Database busy");
            }
            if (gaveUp) *gaveUp = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

}  // namespace mv

#include "platform/foundation/BoundedFlush.h"

#include "platform/foundation/EndBound.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

using Steady = std::chrono::steady_clock;

int systemFlush(int fd) { return ::fsync(fd); }

std::atomic<int (*)(int)> flushCall{systemFlush};

// One lock for every bounded flush: its end, its giving up and the disks given up on.
std::mutex lock;
std::multiset<dev_t> givenUp;  // a disk once for each flush given up on and still going

struct Flush {
    std::condition_variable over;
    bool done = false;
    bool givenUp = false;
    int result = 0;
};

// A flush begun on a thread of its own, with a descriptor of its own that it closes when over.
std::shared_ptr<Flush> startFlush(int own, dev_t disk) {
    auto flush = std::make_shared<Flush>();
    std::thread([flush, own, disk] {
        const int result = flushCall.load()(own) == 0 ? 0 : errno;
        ::close(own);
        std::lock_guard guard(lock);
        flush->done = true;
        flush->result = result;
        if (flush->givenUp) givenUp.erase(givenUp.find(disk));
        flush->over.notify_all();
    }).detach();
    return flush;
}

}  // namespace

int flushFile(int fd) {
    const auto begun = Steady::now();
    if (flushGivenUpAt(begun) == Steady::time_point::max()) return flushCall.load()(fd) == 0 ? 0 : errno;
    struct stat file {};
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || ::fstat(own, &file) != 0) {
        const int failed = errno;
        if (own >= 0) ::close(own);
        return failed;
    }
    std::shared_ptr<Flush> flush;
    try {
        flush = startFlush(own, file.st_dev);
    } catch (const std::system_error&) {
        // No thread to be had: the flush is waited for here, as unbounded.
        const int result = flushCall.load()(own) == 0 ? 0 : errno;
        ::close(own);
        return result;
    }
    std::unique_lock guard(lock);
    // Looked at again every moment: an end signal that comes meanwhile brings the bound nearer.
    for (;;) {
        const auto due = flushGivenUpAt(begun);
        if (flush->over.wait_until(guard, std::min(due, Steady::now() + std::chrono::milliseconds(100)),
                                   [&] { return flush->done; }))
            return flush->result;
        if (Steady::now() >= due) break;
    }
    flush->givenUp = true;
    givenUp.insert(file.st_dev);
    guard.unlock();
    logSystemf("A flush to the disk was given up on after %.1f s: the disk does not answer",
               std::chrono::duration<double>(Steady::now() - begun).count());
    return ETIMEDOUT;
}

bool diskDoesNotAnswer(const std::filesystem::path& folder) {
    {
        std::lock_guard guard(lock);
        if (givenUp.empty()) return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    std::lock_guard guard(lock);
    return givenUp.contains(info.st_dev);
}

void setFlushCallForTesting(int (*flush)(int fd)) { flushCall = flush != nullptr ? flush : systemFlush; }

}  // namespace mv

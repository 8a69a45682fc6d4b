#include "platform/foundation/HugePageHeap.h"

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr size_t kHugePage = 2 << 20;
// Linux 5.14's MADV_POPULATE_WRITE, which older C library headers lack.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif
// Twice what the program's heap holds a few seconds after its start.
constexpr size_t kRoom = 32 << 20;
// Setting the thresholds fixes them where the C library would otherwise move them itself after
// the first large blocks, so they are set to the highest it would move them to: blocks below 32 MB
// (a window-sized picture, made for each frame) come from the heap and reuse its pages instead of
// being mapped and faulted in anew, and the heap keeps up to twice that free at its top.
constexpr size_t kMappedFrom = 32 << 20;
constexpr size_t kKeptFree = 2 * kMappedFrom;
// Once started: two full-HD window pictures, so that frames still reuse the heap's pages. The
// threads' arenas shrink only when their top passes this, and give back nothing otherwise.
constexpr size_t kKeptFreeOnceStarted = 16 << 20;
// Work that comes in bursts (photos one after another) is given back once, after it.
constexpr TimeInterval kQuietBeforeGivingBack = 2;

std::atomic<bool> givingBack{false};
std::atomic<bool> giveBackDue{false};
std::atomic<unsigned> giveBacks{0};

}  // namespace

void growHeapOnHugePages() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    static bool grown = false;
    if (std::exchange(grown, true)) return;
    if (!mallopt(M_TRIM_THRESHOLD, int(kKeptFree)) || !mallopt(M_MMAP_THRESHOLD, int(kMappedFrom)) ||
        !mallopt(M_TOP_PAD, int(kRoom)))
        return;
    // The next growth of the heap brings the whole room: take blocks until the break moves.
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    std::vector<void*> taken;
    uintptr_t after = before;
    for (int i = 0; i < 64 && after == before; ++i) {
        taken.push_back(std::malloc(64 << 10));
        after = reinterpret_cast<uintptr_t>(sbrk(0));
    }
    for (void* block : taken) std::free(block);
    mallopt(M_TOP_PAD, int(kHugePage));
    adviseHugePages(reinterpret_cast<void*>(before), reinterpret_cast<void*>(after));
#endif
}

void adviseHugePages(const void* from, const void* to, bool makeNow) {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~uintptr_t(kHugePage - 1);
    if (end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    if (makeNow) madvise(reinterpret_cast<void*>(start), end - start, kPopulateWrite);
}

void startGivingHeapBack() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeOnceStarted));
#endif
    givingBack = true;
}

void largeHeapWorkEnded() {
    if (!givingBack || giveBackDue.exchange(true)) return;
    DispatchQueue::main()->after(kQuietBeforeGivingBack, [] {
        // Cleared first: work that ends while the pages go back asks for another round.
        giveBackDue = false;
        malloc_trim(0);
        ++giveBacks;
    });
}

unsigned heapGiveBacks() { return giveBacks; }

}  // namespace mv

#pragma once
// The most bytes this process's heap grew by while some work ran, counted by the address
// sanitizer's own hooks on every allocation and free, in every thread: what the work's allocations
// really held, whatever the resident memory shows, as asked for and as the C library's heap of a
// program without the sanitizer holds them (each block with its header, rounded to 16 bytes, at
// least 32). Without the sanitizer nothing is counted.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define MV_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_COUNTS_ALLOCATIONS 1
#endif
#endif
#ifdef MV_COUNTS_ALLOCATIONS
// The sanitizer's allocator interface, as its runtime gives it (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, size_t),
                                                         void (*freed)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
#endif

namespace mv::test {

namespace allocations {
inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> held{0}, most{0}, blocksHeld{0}, blocksMost{0};
inline int64_t heapBlock(size_t size) { return std::max<int64_t>(32, int64_t((size + 8 + 15) & ~size_t{15})); }
inline void add(std::atomic<int64_t>& now, std::atomic<int64_t>& peak, int64_t bytes) {
    const int64_t after = now.fetch_add(bytes) + bytes;
    int64_t seen = peak.load();
    while (after > seen && !peak.compare_exchange_weak(seen, after)) {
    }
}
#ifdef MV_COUNTS_ALLOCATIONS
inline void allocated(const volatile void*, size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    add(held, most, int64_t(size));
    add(blocksHeld, blocksMost, heapBlock(size));
}
inline void freed(const volatile void* block) {
    if (!counting.load(std::memory_order_relaxed) || block == nullptr) return;
    const size_t size = __sanitizer_get_allocated_size(block);
    held.fetch_sub(int64_t(size));
    blocksHeld.fetch_sub(heapBlock(size));
}
#endif
}  // namespace allocations

// Whether allocations are counted in this build.
inline bool countsAllocations() {
#ifdef MV_COUNTS_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

struct HeapPeak {
    uint64_t asked = 0;   // the most bytes asked for and held at once
    uint64_t blocks = 0;  // the most the C library's heap held for them at once
};

// The most held at once by what `work` allocated (less what it freed of what was there).
inline HeapPeak heapPeak(const std::function<void()>& work) {
#ifdef MV_COUNTS_ALLOCATIONS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(allocations::allocated, allocations::freed) != 0;
    (void)installed;
#endif
    for (auto* counter : {&allocations::held, &allocations::most, &allocations::blocksHeld, &allocations::blocksMost})
        *counter = 0;
    allocations::counting = true;
    work();
    allocations::counting = false;
    return {uint64_t(std::max<int64_t>(allocations::most.load(), 0)),
            uint64_t(std::max<int64_t>(allocations::blocksMost.load(), 0))};
}

inline uint64_t allocatedPeak(const std::function<void()>& work) { return heapPeak(work).asked; }

}  // namespace mv::test

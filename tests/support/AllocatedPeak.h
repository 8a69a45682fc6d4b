#pragma once
// The most bytes this process's heap grew by while some work ran, counted by the address
// sanitizer's own hooks on every allocation and free, in every thread: what the work's allocations
// really held, whatever the resident memory shows. Without the sanitizer nothing is counted.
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
inline std::atomic<int64_t> held{0}, most{0};
#ifdef MV_COUNTS_ALLOCATIONS
inline void allocated(const volatile void*, size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const int64_t now = held.fetch_add(int64_t(size)) + int64_t(size);
    int64_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}
inline void freed(const volatile void* block) {
    if (!counting.load(std::memory_order_relaxed) || block == nullptr) return;
    held.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)));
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

// The most bytes held at once by what `work` allocated (less what it freed of what was there).
inline uint64_t allocatedPeak(const std::function<void()>& work) {
#ifdef MV_COUNTS_ALLOCATIONS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(allocations::allocated, allocations::freed) != 0;
    (void)installed;
#endif
    allocations::held = 0;
    allocations::most = 0;
    allocations::counting = true;
    work();
    allocations::counting = false;
    return uint64_t(std::max<int64_t>(allocations::most.load(), 0));
}

}  // namespace mv::test

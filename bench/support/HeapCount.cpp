/*
 * Replaces the C allocation functions with ones that add to one atomic counter while a flag is up,
 * then forward to the C library's `__libc_` entry points. StartHeapCount clears the counter, notes
 * the page faults so far and raises the flag; StopHeapCount lowers it and answers the differences.
 * The state is shared by the whole process, so stretches must not nest or overlap.
 */
#include "HeapCount.h"

#include <sys/resource.h>

#include <atomic>
#include <cstddef>

namespace mv::bench {

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};
int64_t faultsAtStart = 0;

int64_t pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Runs inside malloc itself, so it must not allocate, or it would call itself without end.
[[maybe_unused]] void count() {  // unused where the sanitizer owns malloc
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCounted = false;
#else
constexpr bool kCounted = true;
#endif

void StartHeapCount() {
    allocations = 0;
    faultsAtStart = pageFaults();
    counting = true;
}

HeapCount StopHeapCount() {
    counting = false;
    return {kCounted ? allocations.load() : -1, pageFaults() - faultsAtStart};
}

}  // namespace mv::bench

#if !defined(__SANITIZE_ADDRESS__)
// The program's own malloc family, counting and handing the work to the C library's.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) {
    mv::bench::count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    mv::bench::count();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    mv::bench::count();
    return __libc_realloc(pointer, size);
}
}
#endif

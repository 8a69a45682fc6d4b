// Counts of the heap's work inside a stretch of a benchmark program: calls that allocate
// (malloc, calloc, realloc, and so operator new) and the page faults the process took.
// Allocations are counted only in builds without AddressSanitizer, which owns malloc there.
#pragma once

#include <cstdint>

namespace mv::bench {

struct HeapCount {
    int64_t allocations = -1;  // -1 where they cannot be counted
    int64_t pageFaults = 0;
};

void StartHeapCount();
HeapCount StopHeapCount();

// What `work` cost, run `times` times.
template <class Work>
HeapCount CountHeap(int times, Work&& work) {
    StartHeapCount();
    for (int i = 0; i < times; ++i) work();
    return StopHeapCount();
}

}  // namespace mv::bench

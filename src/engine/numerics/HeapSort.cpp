/*
 * Sorts values in place by building a heap and then moving its root behind the shrinking heap,
 * repeating each swap in index. The caller fills index beforehand: 3, 1, 2 with 0, 1, 2 becomes 1,
 * 2, 3 with 1, 2, 0 in ascending order.
 */
#include "engine/numerics/HeapSort.h"

#include <functional>
#include <utility>

namespace mv::engine {

namespace {

// With "before" as less-than this is a max-heap and sorts ascending; with greater-than a min-heap
// sorting descending.
template <class Before>
void siftDown(double* values, int* index, int root, int end, Before before) {
    while (2 * root + 1 < end) {
        int child = 2 * root + 1;
        if (child + 1 < end && before(values[child], values[child + 1])) ++child;
        // Stopping early relies on both subtrees being heaps already.
        if (!before(values[root], values[child])) return;
        std::swap(values[root], values[child]);
        std::swap(index[root], index[child]);
        root = child;
    }
}

template <class Before>
void heapSort(int n, double* values, int* index, Before before) {
    // Starts at the last node that has a child, since leaves are heaps already. With n below 2
    // neither loop runs.
    for (int root = n / 2 - 1; root >= 0; --root) siftDown(values, index, root, n, before);
    for (int end = n - 1; end > 0; --end) {
        std::swap(values[0], values[end]);
        std::swap(index[0], index[end]);
        siftDown(values, index, 0, end, before);
    }
}

}  // namespace

void HeapSortWithIndex(int n, double* values, int* index) {
    heapSort(n, values, index, std::less<double>());
}

void HeapSortWithIndexDescending(int n, double* values, int* index) {
    heapSort(n, values, index, std::greater<double>());
}

}  // namespace mv::engine

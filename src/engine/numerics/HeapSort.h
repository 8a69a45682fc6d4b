// Heap sorts that carry an index array along with the values (equal keys keep no particular
// order).
#pragma once

namespace mv::engine {

// Ascending order.
void HeapSortWithIndex(int n, double* values, int* index);
// Descending order.
void HeapSortWithIndexDescending(int n, double* values, int* index);

}  // namespace mv::engine

#pragma once
// Index sets (ascending sets of indexes) and the no-index value.
#include <cstddef>
#include <cstdint>
#include <set>

namespace mv {

using IndexSet = std::set<size_t>;

// No index: the largest signed 32-bit integer.
inline constexpr int64_t NSNotFound = 2147483647;

}  // namespace mv

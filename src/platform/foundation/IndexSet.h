#pragma once
// A set of indexes, ascending: the platform's index set.
#include <cstddef>
#include <set>

namespace mv {

using IndexSet = std::set<size_t>;

}  // namespace mv

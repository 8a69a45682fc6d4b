#pragma once
// The reorder rule shared by the chip strips and the palettes: the objects at `indexes` (in index
// order) are taken out and put back one after another from `to` minus the number of them that
// stood below `to`. Moving index 1 to 3 in [a, b, c, d] gives [a, c, b, d].
#include "platform/foundation/IndexSet.h"

#include <algorithm>
#include <vector>

namespace mv {

template <class T>
void moveItemsAtIndexes(std::vector<T>& array, const IndexSet& indexes, size_t to) {
    std::vector<T> moving;
    size_t below = 0;
    for (size_t i : indexes) {
        if (i >= array.size()) continue;
        moving.push_back(array[i]);
        if (i < to) ++below;
    }
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it < array.size()) array.erase(array.begin() + long(*it));
    size_t at = std::min(to - below, array.size());
    array.insert(array.begin() + long(at), moving.begin(), moving.end());
}

}  // namespace mv

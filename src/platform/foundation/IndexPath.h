#pragma once
// Two-level index paths (section, item); an item index and a row index are the same thing.
#include "platform/foundation/IndexSet.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace mv {

struct IndexPath {
    int64_t section = 0;
    int64_t item = 0;

    static IndexPath indexPathForItem(int64_t item, int64_t section) { return IndexPath{section, item}; }
    int64_t row() const { return item; }
    // Section first, then item.
    auto operator<=>(const IndexPath&) const = default;
    // "{length = 2, path = section - item}"
    std::string description() const {
        return "{length = 2, path = " + std::to_string(section) + " - " + std::to_string(item) + "}";
    }
};

}  // namespace mv

template <>
struct std::hash<mv::IndexPath> {
    size_t operator()(const mv::IndexPath& p) const noexcept {
        return std::hash<int64_t>()(p.section) * 31 + std::hash<int64_t>()(p.item);
    }
};

#pragma once
// A range of positions: a location and a length (NSRange).
#include <cstddef>

namespace mv {

struct NSRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

}  // namespace mv

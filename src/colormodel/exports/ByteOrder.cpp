/*
 * Reverses bytes in place whatever the host's own order, so the caller decides whether to swap;
 * the bytes 12 34 of a 16-bit unit become 34 12.
 */
#include "colormodel/exports/ByteOrder.h"

#include <algorithm>

namespace mv {

namespace {

void reverseEach(void* bytes, size_t n, size_t width) {
    auto* p = static_cast<uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i, p += width) std::reverse(p, p + width);
}

}  // namespace

void SwapBytes32Array(void* bytes, size_t n) { reverseEach(bytes, n, 4); }
void SwapBytes16Array(void* bytes, size_t n) { reverseEach(bytes, n, 2); }
void SwapBytes32(void* value) { reverseEach(value, 1, 4); }
void SwapBytes16(void* value) { reverseEach(value, 1, 2); }

}  // namespace mv

#pragma once
// Byte-order reversal in place, for the big-endian swatch-exchange file.

#include <cstddef>
#include <cstdint>

namespace mv {

// Reverse the bytes of each of n 32-bit words / n 16-bit units.
void SwapBytes32Array(void* bytes, size_t n);
void SwapBytes16Array(void* bytes, size_t n);
// Reverse the bytes of one value.
void SwapBytes32(void* value);
void SwapBytes16(void* value);

}  // namespace mv

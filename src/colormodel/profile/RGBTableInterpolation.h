#pragma once
// Trilinear interpolation in a 33 × 33 × 33 table of 8-bit RGB entries (4 bytes each: red, green,
// blue, 255; green varies slowest, blue fastest), in integers throughout: the eight corner
// weights are exact products of the three 0-to-255 fractions, so they always add up to 255³, and
// the weighted sum is rounded once at the end.
#include <cstddef>
#include <cstdint>

namespace mv {

// Rewrites the red, green and blue bytes of `count` pixels, each `step` pixels after the last
// (4 bytes a pixel, the first at `pixels`); the fourth byte of each pixel is kept.
void InterpolateRGBTable(const uint8_t* table, uint8_t* pixels, size_t count, size_t step);


}  // namespace mv

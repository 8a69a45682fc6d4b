#include "colormodel/profile/RGBTableInterpolation.h"

#include <bit>
#include <cstring>

namespace mv {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels and entries are read as little-endian words");

constexpr uint32_t kStrideG = 33 * 33, kStrideR = 33;
constexpr uint32_t kDivisor = 255u * 255u * 255u;
// The four pairs of corners (dG, dR) = 00, 01, 10, 11; the two corners of a pair (dB = 0, 1) are
// neighbours in the table, read as one 8-byte word.
constexpr uint32_t kCornerPair[4] = {0, kStrideR, kStrideG, kStrideG + kStrideR};
// Pixels converted together: their corners are gathered first, then every channel is worked out
// for all of them in one loop that the compiler turns into vector instructions.
constexpr size_t kBlock = 32;

// Grid index ⌊32v/255⌋ (31 for 255, so that the upper corner stays inside) and the fraction
// f = 32v − 255i, 0 to 255, of the way to the next grid point.
inline uint32_t gridIndex(uint32_t v) { return (v * 65793u) >> 19; }

uint32_t loadWord(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Sums stay below 2³²: 255 (fraction total) × 255 × 255 × 255 (largest entry) + 255³ / 2. The
// lerps along blue, red and green in turn give exactly the sum over the eight corners of
// wR × wG × wB × entry, whose weights add up to 255³.
[[gnu::target_clones("avx2", "default")]] void interpolateBlock(const uint8_t* table, uint8_t* pixels, size_t count,
                                                                 size_t step) {
    uint32_t word[kBlock], base[kBlock], fR[kBlock], fG[kBlock], fB[kBlock];
    uint32_t corner[4][2 * kBlock];
    for (size_t k = 0; k < count; ++k) word[k] = loadWord(pixels + 4 * step * k);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t pixel = word[k];
        const uint32_t r = pixel & 255, g = (pixel >> 8) & 255, b = (pixel >> 16) & 255;
        const uint32_t iR = gridIndex(r), iG = gridIndex(g), iB = gridIndex(b);
        base[k] = iG * kStrideG + iR * kStrideR + iB;
        fR[k] = 32 * r - 255 * iR;
        fG[k] = 32 * g - 255 * iG;
        fB[k] = 32 * b - 255 * iB;
    }
    for (size_t k = 0; k < count; ++k)
        for (int c = 0; c < 4; ++c) std::memcpy(&corner[c][2 * k], table + 4 * (base[k] + kCornerPair[c]), 8);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t b0 = 255 - fB[k], b1 = fB[k], r0 = 255 - fR[k], r1 = fR[k], g0 = 255 - fG[k], g1 = fG[k];
        // Along blue, red and blue go together in the two halves of a word (each at most
        // 255 × 255, so neither carries into the other), green with the unused fourth byte.
        uint32_t redBlue[4], green[4];
        for (int c = 0; c < 4; ++c) {
            const uint32_t low = corner[c][2 * k], high = corner[c][2 * k + 1];
            redBlue[c] = b0 * (low & 0x00FF00FFu) + b1 * (high & 0x00FF00FFu);
            green[c] = b0 * ((low >> 8) & 0x00FF00FFu) + b1 * ((high >> 8) & 0x00FF00FFu);
        }
        const auto along = [&](const uint32_t x[4], int shift) {
            const uint32_t low = r0 * ((x[0] >> shift) & 0xFFFF) + r1 * ((x[1] >> shift) & 0xFFFF);
            const uint32_t high = r0 * ((x[2] >> shift) & 0xFFFF) + r1 * ((x[3] >> shift) & 0xFFFF);
            return (g0 * low + g1 * high + kDivisor / 2) / kDivisor;
        };
        word[k] = (word[k] & 0xFF000000u) | along(redBlue, 0) | along(green, 0) << 8 | along(redBlue, 16) << 16;
    }
    for (size_t k = 0; k < count; ++k) std::memcpy(pixels + 4 * step * k, &word[k], 4);
}

}  // namespace

void InterpolateRGBTable(const uint8_t* table, uint8_t* pixels, size_t count, size_t step) {
    for (size_t done = 0; done < count; done += kBlock) {
        const size_t n = count - done < kBlock ? count - done : kBlock;
        interpolateBlock(table, pixels + 4 * step * done, n, step);
    }
}

}  // namespace mv

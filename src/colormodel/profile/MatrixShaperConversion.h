#pragma once
// Pictures converted between two matrix-shaper RGB profiles as the profiles themselves define the
// conversion: the source's tone curves to linear light, one affine map to the destination's linear
// light (left unclipped), then clipping and the destination's own curves. A table of the whole
// conversion's 8-bit results, interpolated, loses up to 13 levels where a colour leaves the
// destination's gamut or comes near its black, where a display's curve is steepest.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv {

struct MatrixShaperConversion {
    // The output tables step in proportion to the linear light v (1/1024 of it) from 2^-20 up to 1,
    // finest near black: their index is v's float exponent and top 10 mantissa bits.
    static constexpr uint32_t kLowestStep = (127u - 20u) << 10;
    static constexpr size_t kOutputSteps = (127u << 10) - kLowestStep + 1;
    static uint32_t outputIndex(float v) {  // v from 0 to 1
        const uint32_t step = std::bit_cast<uint32_t>(v) >> 13;
        return step > kLowestStep ? step - kLowestStep : 0;
    }
    static float outputStepValue(size_t index);  // the middle of the light the step stands for

    // Per source channel (R, G, B) and 8-bit value: its linear light.
    std::array<std::array<float, 256>, 3> linear{};
    // Destination channel c = m[c][0] × R + m[c][1] × G + m[c][2] × B + m[c][3], in linear light.
    std::array<std::array<float, 4>, 3> matrix{};
    // Per destination channel: the 8-bit result of the linear light v, clamped to 0 to 1, at
    // index outputIndex(v).
    std::array<std::vector<uint8_t>, 3> output;
};

// Rewrites the red, green and blue bytes of `count` pixels, each `step` pixels after the last
// (4 bytes a pixel, the first at `pixels`); the fourth byte of each pixel is kept.
void ConvertMatrixShaper(const MatrixShaperConversion& conversion, uint8_t* pixels, size_t count, size_t step);

}  // namespace mv

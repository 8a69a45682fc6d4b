#include "colormodel/profile/MatrixShaperConversion.h"

#include <bit>
#include <cmath>

namespace mv {

namespace {

// Pixels converted together: their linear values are gathered first, then the matrix, clipping
// and square roots run for all of them in loops that the compiler turns into vector instructions.
constexpr size_t kBlock = 32;

[[gnu::target_clones("avx2", "default")]] void convertBlock(const MatrixShaperConversion& conversion,
                                                             uint8_t* pixels, size_t count, size_t step) {
    float in[3][kBlock];
    int32_t index[3][kBlock];
    for (size_t k = 0; k < count; ++k)
        for (size_t c = 0; c < 3; ++c) in[c][k] = conversion.linear[c][pixels[4 * step * k + c]];
    for (size_t c = 0; c < 3; ++c) {
        const auto& m = conversion.matrix[c];
        for (size_t k = 0; k < count; ++k) {
            float v = m[0] * in[0][k] + m[1] * in[1][k] + m[2] * in[2][k] + m[3];
            v = v > 0.0f ? v : 0.0f;  // a NaN becomes 0 too
            v = v < 1.0f ? v : 1.0f;
            index[c][k] = int32_t(MatrixShaperConversion::outputIndex(v));
        }
    }
    for (size_t k = 0; k < count; ++k)
        for (size_t c = 0; c < 3; ++c) pixels[4 * step * k + c] = conversion.output[c][size_t(index[c][k])];
}

}  // namespace

float MatrixShaperConversion::outputStepValue(size_t index) {
    if (index == 0) return 0.0f;
    return std::bit_cast<float>(uint32_t(index + kLowestStep) << 13 | 1u << 12);
}

void ConvertMatrixShaper(const MatrixShaperConversion& conversion, uint8_t* pixels, size_t count, size_t step) {
    for (size_t done = 0; done < count; done += kBlock) {
        const size_t n = count - done < kBlock ? count - done : kBlock;
        convertBlock(conversion, pixels + 4 * step * done, n, step);
    }
}

}  // namespace mv

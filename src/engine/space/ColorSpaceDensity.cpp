/*
 * Turns a spectrum into four densities, each the negative weighted sum of log10(sample /
 * reference). The constructor does the preparation once: it places the built-in 10 nm weights on a
 * 380 to 780 nm grid, resamples them to the source's grid and sets up the reference there.
 * SameFamilyStep then only loops over these arrays, so its input must be a spectrum on that same
 * grid with mSampleCount values.
 */
#include "engine/space/ColorSpaceDensity.h"

#include "engine/numerics/ResampleCurve.h"
#include "engine/spectral/SpectralWeighting.h"

#include <algorithm>
#include <cmath>

namespace mv::engine {

namespace {

constexpr int kTableCount = 41;   // 380..780 nm at 10 nm
constexpr double kTableStart = 380.0;
constexpr double kTableStep = 10.0;

struct WeightTable {
    double first;   // nm of the first listed weight; the others are 0
    std::vector<double> weights;
};

// Built on the first call and shared from then on. The order of the tables is the channel order:
// red, green, blue, visual.
const std::array<WeightTable, 4>& densityTables() {
    static const std::array<WeightTable, 4> tables = {{
        {570.0, {0.00019, 0.00144, 0.09585, 0.3196, 0.2714, 0.17564, 0.07991, 0.03196, 0.01598,
                 0.00479, 0.0016, 0.00096, 0.00048, 0.00016, 0.00003}},
        {480.0, {0.0019, 0.0095, 0.05698, 0.12934, 0.17488, 0.18999, 0.16701, 0.12553, 0.07975,
                 0.04176, 0.01709, 0.00475, 0.00133, 0.00017}},
        {380.0, {0.00042, 0.00211, 0.00844, 0.02389, 0.05625, 0.08436, 0.11539, 0.13218, 0.14065,
                 0.13651, 0.11944, 0.09144, 0.05625, 0.0253, 0.00703, 0.00028, 0.00006}},
        {410.0, {0.00002, 0.00008, 0.00026, 0.00061, 0.00116, 0.0021, 0.00361, 0.00622, 0.01039,
                 0.01786, 0.03082, 0.04762, 0.06321, 0.076, 0.08566, 0.09211, 0.09458, 0.09221,
                 0.08547, 0.07547, 0.0635, 0.05091, 0.03705, 0.02563, 0.01636, 0.00975, 0.00531,
                 0.00292, 0.00146, 0.00075, 0.0004, 0.0002, 0.0001, 0.00005, 0.00003, 0.00001}},
    }};
    return tables;
}

}  // namespace

cColorSpaceDensity::cColorSpaceDensity(const ColorSpaceStruct& density, const ColorSpaceStruct& source)
    : mSampleCount(SpectralSampleCount(source.mSpectStart, source.mSpectEnd, source.mSpectStep)) {
    double wavelengths[kTableCount];
    for (int i = 0; i < kTableCount; ++i) wavelengths[i] = kTableStart + i * kTableStep;
    for (int c = 0; c < 4; ++c) {
        const WeightTable& table = densityTables()[c];
        double full[kTableCount] = {};
        // A first weight at 570 nm lands at index (570 - 380) / 10 = 19. Offset plus weight count
        // must stay within kTableCount, or the copy runs past the array.
        const int offset = static_cast<int>((table.first - kTableStart) / kTableStep);
        for (std::size_t j = 0; j < table.weights.size(); ++j) full[offset + j] = table.weights[j];
        mWeights[c].assign(mSampleCount, 0.0);
        if (mSampleCount > 0) {
            // With 41 points this method means linear interpolation, so the resampled weights
            // never overshoot the listed ones.
            ResampleCurve(kResampleLinearOrSpline, wavelengths, full, kTableCount, source.mSpectStart,
                          source.mSpectEnd, 0.0, 1e20, mSampleCount, mWeights[c].data());
        }
    }
    mReference.assign(mSampleCount, 1.0);
    if (density.mUseIlluminant && mSampleCount > 0) {
        density.mIlluminant.SampleSpline(mReference.data(), source.mSpectStart, source.mSpectStep,
                                         mSampleCount);
    }
}

void cColorSpaceDensity::SameFamilyStep(const double* in, double* out) const {
    // All four are summed before any is written, so a caller may convert a spectrum in place.
    double densities[4];
    for (int c = 0; c < 4; ++c) {
        double sum = 0.0;
        // Samples and reference must be above 0 for the logarithm. A uniform sample of 0.1 against
        // a reference of 1 has log10 = -1, so weights that sum to 1 give a density of 1.
        for (int j = 0; j < mSampleCount; ++j) sum += mWeights[c][j] * std::log10(in[j] / mReference[j]);
        densities[c] = -sum;
    }
    std::copy_n(densities, 4, out);
}

}  // namespace mv::engine

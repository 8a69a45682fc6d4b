/*
 * Turns a measured curve into XYZ with three weight vectors prepared at construction. The main
 * constructor picks a mode from method and step, samples the illuminant on a grid aligned with the
 * measured start, multiplies it by the colour-matching functions and builds weights by
 * distribution or by folding. It then derives one normalisation factor per channel from the
 * finished weights. ToXYZ only reads this state: in spline mode it first interpolates the curve to
 * 1 nm, otherwise it applies the weights to the curve directly.
 */
#include "engine/spectral/SpectralWeighting.h"

#include "engine/core/EngineAssert.h"
#include "engine/core/ScratchBuffer.h"
#include "engine/numerics/HermiteSpline.h"
#include "engine/numerics/Lagrange.h"
#include "engine/numerics/Sprague.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mv::engine {

namespace {

// The colour-matching functions are tabulated from here to 830 nm.
constexpr double kFunctionStart = 360.0;
constexpr double kFunctionSpan = 470.0;
constexpr double kAbsoluteScale = 68.3;

bool isCoarseStep(double step) { return step == 5.0 || step == 10.0; }

// The table methods get here when no ready-made weights were supplied and are then treated like
// Sprague. Both distributing modes need a 5 or 10 nm step, so Lagrange at 20 nm becomes spline. An
// unknown method is weighted directly.
int modeFor(int method, double step) {
    switch (method) {
        case kWeightingSpline:
            return cSpectralWeighting::kModeSpline;
        case kWeightingTable5:
        case kWeightingTable6:
        case kWeightingSprague:
            return isCoarseStep(step) ? cSpectralWeighting::kModeSprague : cSpectralWeighting::kModeSpline;
        case kWeightingLagrange:
            return isCoarseStep(step) ? cSpectralWeighting::kModeLagrange : cSpectralWeighting::kModeSpline;
        default:
            return cSpectralWeighting::kModeDirect;
    }
}

using FunctionGetter = bool (*)(const ObserverTriple&, cDataCollection&, double, double, int, int&,
                                int&, bool);
constexpr FunctionGetter kFunctions[3] = {GetObserverXBar, GetObserverYBar, GetObserverZBar};

}  // namespace

int SpectralSampleCount(double start, double end, double step) {
    // The added half rounds to the nearest number of intervals: 400..700 at 10 gives 30.5,
    // truncated to 30, hence 31 samples.
    const double n = (end - start) / step + 0.5;
    // A zero step or a huge range has no usable sample count.
    if (!std::isfinite(n) || n > 1e7) return 0;
    // A range that runs against its step gives a negative count, which becomes 0.
    return std::max(static_cast<int>(n) + 1, 0);
}

cSpectralWeighting::cSpectralWeighting(double start, double end, double step, int method,
                                       bool absolute, const ObserverTriple& observer,
                                       const cIlluminantDescription* illuminant)
    : mMode(modeFor(method, step)), mAbsolute(absolute), mStart(start), mEnd(end), mSourceStep(step) {
    const double offset = start - kFunctionStart;
    // The distribution routines take whole-nanometre positions, so a start such as 380.5 has to
    // use the spline.
    if ((mMode == kModeSprague || mMode == kModeLagrange) &&
        std::fabs(offset - std::trunc(offset)) > 1e-10) {
        mMode = kModeSpline;
    }
    // The absolute flag takes precedence over an illuminant passed in.
    if (absolute) {
        mIlluminant.SetIlluminant(kIlluminantE, 0.0);
    } else if (illuminant != nullptr) {
        mIlluminant = *illuminant;
    }
    // Every mode but direct starts from 1 nm products; buildDistributedWeights later sets the step
    // and count back to the measured grid.
    mWeightingStep = mMode == kModeDirect ? step : 1.0;
    // Described spectral ranges always have an extent and a step.
    if (start == end || mWeightingStep == 0.0) ENGINE_ASSERT(false, "colorspacespectral", 107);
    mWeightingCount = SpectralSampleCount(start, end, mWeightingStep);
    mSampleCount = SpectralSampleCount(start, end, step);
    // Set after the illuminant is chosen, because copying the description above would overwrite
    // it.
    mIlluminant.mObserver = observer;

    const double w = mWeightingStep;
    // h is the phase that lines the function grid up with the measured samples. For a start of 385
    // and w = 10 the offset is 25 and h is 5, so the grid begins at 365; one point is dropped,
    // leaving 47 that end at 825, within the table.
    const double h = offset - w * std::trunc(offset / w);
    const int gridCount = static_cast<int>(kFunctionSpan / w + 1) - (h > 0.0 ? 1 : 0);
    std::vector<double> light(std::max(gridCount, 0), 0.0);
    const double gridStart = kFunctionStart + h;
    if (mMode == kModeSprague) {
        mIlluminant.SampleSprague(light.data(), gridStart, w, gridCount);
    } else if (mMode == kModeLagrange) {
        mIlluminant.SampleLagrange(light.data(), gridStart, w, gridCount);
    } else {
        mIlluminant.SampleSpline(light.data(), gridStart, w, gridCount);
    }
    if ((mMode == kModeSprague || mMode == kModeLagrange) && h <= 1e-10) {
        buildDistributedWeights(h, gridCount, light);
    } else {
        if (mMode != kModeDirect) mMode = kModeSpline;
        buildFoldedWeights(h, gridCount, light);
    }
    // A curve of all ones sums to exactly the sum of the weights, so this factor maps it onto the
    // white point. It has to follow the building of the weights, since folded and distributed
    // bands count towards the sum.
    for (int c = 0; c < 3; ++c) {
        const double sum = std::accumulate(mWeights[c].begin(), mWeights[c].end(), 0.0);
        const double white = c == 0 ? mIlluminant.mWhiteX : c == 1 ? 1.0 : mIlluminant.mWhiteZ;
        mFactor[c] = white / sum;
    }
    if (mMode == kModeSpline) {
        mSourceWavelengths.resize(mSampleCount);
        for (int i = 0; i < mSampleCount; ++i) mSourceWavelengths[i] = start + i * step;
        mWeightingWavelengths.resize(mWeightingCount);
        for (int i = 0; i < mWeightingCount; ++i) mWeightingWavelengths[i] = start + i * w;
    }
}

// Direct mode makes ToXYZ apply the given weights to the curve as they are, with k in place of a
// computed normalisation. Each vector should hold one weight per sample, because its length
// decides how many curve values are read.
cSpectralWeighting::cSpectralWeighting(double start, double end, double step, bool absolute,
                                       const std::array<std::vector<double>, 3>& weights, double k)
    : mMode(kModeDirect),
      mAbsolute(absolute),
      mStart(start),
      mEnd(end),
      mSourceStep(step),
      mWeightingStep(step),
      mSampleCount(SpectralSampleCount(start, end, step)),
      mWeightingCount(mSampleCount),
      mWeights(weights) {
    for (int c = 0; c < 3; ++c) {
        mFirst[c] = 0;
        mLast[c] = static_cast<int>(mWeights[c].size()) - 1;
        mFactor[c] = k;
    }
}

// Products of light and functions on the 1 nm grid, distributed onto the measured grid by the
// transpose of the interpolation the mode stands for.
void cSpectralWeighting::buildDistributedWeights(double offset, int gridCount,
                                                 const std::vector<double>& light) {
    // The conversion to int loses nothing that matters, as this path is taken only when the grid
    // starts on a whole nanometre.
    const int fineStart = static_cast<int>(kFunctionStart + offset);
    std::vector<double> product(gridCount);
    for (int c = 0; c < 3; ++c) {
        cDataCollection function;
        int first = 0;
        int last = 0;
        kFunctions[c](mIlluminant.mObserver, function, kFunctionStart + offset, 1.0, gridCount,
                      first, last, false);
        for (int i = 0; i < gridCount; ++i) product[i] = light[i] * function.mData[i];
        mWeights[c].assign(mSampleCount, 0.0);
        if (mMode == kModeSprague) {
            SpragueDistribute(fineStart, 1, gridCount, static_cast<int>(mStart),
                              static_cast<int>(mSourceStep), mSampleCount, product.data(),
                              mWeights[c].data());
        } else {
            LagrangeDistribute(fineStart, 1, gridCount, static_cast<int>(mStart),
                               static_cast<int>(mSourceStep), mSampleCount, 3, product.data(),
                               mWeights[c].data());
        }
        mFirst[c] = 0;
        mLast[c] = std::min(static_cast<int>(mEnd / mSourceStep - mStart / mSourceStep), mSampleCount - 1);
    }
    // There is now one weight per measured sample, so the 1 nm step and count no longer describe
    // the weights.
    mWeightingStep = mSourceStep;
    mWeightingCount = mSampleCount;
}

// Products of light and functions on the weighting grid, the bands beyond the measured range
// folded into the end weights.
void cSpectralWeighting::buildFoldedWeights(double offset, int gridCount,
                                            const std::vector<double>& light) {
    const double w = mWeightingStep;
    // Converts an index on the function grid to one on the weighting grid. With a start of 400 and
    // w = 10 the shift is (360 - 400) / 10 = -4, so index 4, which is 400 nm, becomes 0.
    const int shift = static_cast<int>(std::trunc((kFunctionStart + offset - mStart) / w));
    for (int c = 0; c < 3; ++c) {
        cDataCollection function;
        int f = 0;
        int l = 0;
        kFunctions[c](mIlluminant.mObserver, function, kFunctionStart + offset, w, gridCount, f, l, true);
        const int first = std::max(0, f + shift);
        const int last = std::min(mWeightingCount - 1, l + shift);
        mFirst[c] = first;
        mLast[c] = last;
        mWeights[c].assign(std::max(last - first + 1, 0), 0.0);
        // The functions and the measured range do not overlap, so this channel has no weights to
        // fill.
        if (mWeights[c].empty()) continue;
        for (int i = f; i <= l; ++i) {
            const int t = i + shift;
            // Bands below the range go to the first weight and those above it to the last, so
            // their energy still counts. With the shift of -4, index 2 (380 nm) gives t = -2 and
            // lands in slot 0.
            const int slot = t < first ? 0 : t > last ? last - first : t - first;
            // light is indexed from the start of the grid, but the function values are read from f
            // onwards, hence i - f.
            mWeights[c][slot] += light[i] * function.mData[i - f];
        }
    }
}

void cSpectralWeighting::ToXYZ(const double* curve, double* xyz) const {
    // Without weights xyz is left untouched.
    if (mWeightingCount == 0) return;
    const bool interpolate = mMode == kModeSpline;
    // One block holds the slopes followed by the resampled curve; the other modes need no scratch
    // space.
    ScratchBuffer<> buffer(interpolate ? static_cast<std::size_t>(mSampleCount + mWeightingCount) : 0);
    const double* values = curve;
    if (interpolate) {
        double* slopes = buffer.data();
        double* resampled = slopes + mSampleCount;
        SplineSetup(mSampleCount, mSourceWavelengths.data(), curve, slopes);
        SplineEvaluate(mSampleCount, mSourceWavelengths.data(), curve, slopes, mWeightingCount,
                       mWeightingWavelengths.data(), resampled);
        values = resampled;
    }
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        const std::vector<double>& weights = mWeights[c];
        // The weights start at mFirst, so the curve pointer moves forward to pair each weight with
        // its own wavelength.
        const double* from = values + mFirst[c];
        for (std::size_t j = 0; j < weights.size(); ++j) sum += from[j] * weights[j];
        xyz[c] = mFactor[c] * sum;
        if (mAbsolute) xyz[c] *= kAbsoluteScale;
    }
}

}  // namespace mv::engine

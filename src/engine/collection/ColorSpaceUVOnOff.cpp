/*
 * Combines a curve on the base range with a second one on the UV-on range, stored right behind it,
 * into one spectrum or one XYZ. The constructor prepares what depends on the description alone:
 * illuminant samples, the UV scale factor and the correction table. For each colour, split then
 * separates the unexcited curve from the UV-excited part. SideStepForward adds the two as curves,
 * and ToXYZ adds their XYZ values.
 */
#include "engine/collection/ColorSpaceUVOnOff.h"

#include "engine/core/ScratchBuffer.h"
#include "engine/numerics/HermiteSpline.h"
#include "engine/spectral/ColorSpaceSpectral.h"

#include <algorithm>
#include <vector>

namespace mv::engine {

namespace {

constexpr double kPi = 3.141592653589793;

// Both ends count, and the 0.5 absorbs rounding in the division: 380 to 730 by 10 gives 36.
int countOf(double start, double end, double step) {
    return step == 0.0 ? 0 : static_cast<int>((end - start) / step + 0.5) + 1;
}

// The weighting curve of the UV scale factor when the description carries none.
constexpr double kDefaultWeights[13] = {0, 5, 28, 49, 70, 76, 78, 71, 58, 35, 14, 2, 0};

}  // namespace

cColorSpaceUVOnOff::cColorSpaceUVOnOff(const ColorSpaceStructUVOnOff& description)
    : mDescription(description) {
    const ColorSpaceStructUVOnOff& d = mDescription;
    mN = countOf(d.mSpectStart, d.mSpectEnd, d.mSpectStep);
    mM = countOf(d.UVOnspectStart, d.UVOnspectEnd, d.UVOnspectStep);
    mOffSpace = std::make_unique<cColorSpaceSpectral>(d, d);
    // The UV-excited part is a curve on the base range (it is resampled there), so it is weighted
    // on that range: weighting it on the UV-on range would read past it when that range is longer.
    ColorSpaceStruct onDescription;
    onDescription.SetType(kSpaceSpectral);
    cIlluminantDescription equalEnergy;
    equalEnergy.SetIlluminant(kIlluminantE, 0.0);
    onDescription.SetIlluminantDescription(equalEnergy);
    onDescription.SetSpectralRange(d.mSpectStart, d.mSpectEnd, d.mSpectStep);
    mOnSpace = std::make_unique<cColorSpaceSpectral>(onDescription, onDescription);

    // The scale factor: the main illuminant against the UV illuminant over the weighting curve.
    std::vector<double> weights;
    // These belong to the default weights: thirteen values from 300 in steps of 10 end at 420.
    double start = 300.0, step = 10.0;
    const int third = countOf(d.mWeightStart, d.mWeightEnd, d.mWeightStep);
    if (!d.mWeightCurve.empty() && third >= 1) {
        // Takes the smaller of the range's count and the curve's length, so a short curve is not
        // read past its end. At least one weight remains, which max_element below depends on.
        weights.assign(d.mWeightCurve.begin(), d.mWeightCurve.begin() + std::min<std::size_t>(third, d.mWeightCurve.size()));
        start = d.mWeightStart;
        step = d.mWeightStep;
    } else {
        weights.assign(kDefaultWeights, kDefaultWeights + 13);
    }
    const int count = static_cast<int>(weights.size());
    std::vector<double> main(count), second(count);
    d.mIlluminant.SampleSpline(main.data(), start, step, count);
    d.mSecondIlluminant.SampleSpline(second.data(), start, step, count);
    // Brings the main illuminant to a peak of 100 within the weighting range, unless it is
    // daylight or the correction flag is set. An illuminant that peaks at 0 there is left as it
    // is.
    if (!d.mCorrection && d.mIlluminant.mType != kIlluminantDaylight) {
        const double largest = *std::max_element(main.begin(), main.end());
        if (largest != 0.0) {
            for (double& v : main) v = v / largest * 100.0;
        }
    }
    double numerator = 0.0, denominator = 0.0;
    for (int i = 0; i < count; ++i) {
        numerator += main[i] * weights[i];
        denominator += second[i] * weights[i];
    }
    // A UV illuminant with no energy under the curve gives nothing to scale by.
    mUVScaleFactor = denominator != 0.0 ? numerator / denominator : 1.0;

    const int K = d.mNumberOfCorectionFactorSteps;
    // One row per correction step and one column per wavelength, the layout the multi-column
    // spline in split reads; getCorrectionFactor takes the wavelength index first.
    mCorrection.fill(K, mN);
    for (int k = 0; k < K; ++k) {
        for (int i = 0; i < mN; ++i) mCorrection.SetItem(k, i, d.getCorrectionFactor(i, k));
    }
    mStepReflectance.fill(1, K);
    // The reflectance at which each row applies. The comparisons in split need these in ascending
    // order.
    for (int k = 0; k < K; ++k) mStepReflectance.SetItem(0, k, d.getCorrectionFactorMinWLReflectance(k));
    mMainIlluminant.fill(1, mN);
    d.mIlluminant.SampleSpline(mMainIlluminant.GetItem(0), d.mSpectStart, d.mSpectStep, mN);
    // split divides by these samples, so zero and negative ones are raised to a tiny positive
    // value.
    for (int i = 0; i < mN; ++i) mMainIlluminant[i] = std::max(mMainIlluminant[i], 1.0e-100);
    mWavelengths.fill(1, mN);
    for (int i = 0; i < mN; ++i) mWavelengths[i] = d.mSpectStart + i * d.mSpectStep;
    mUVOnWavelengths.fill(1, mM);
    for (int j = 0; j < mM; ++j) mUVOnWavelengths[j] = d.UVOnspectStart + j * d.UVOnspectStep;
    mUVIlluminant.fill(1, mN);
    // Sampled on the base range, not the UV-on range, because split multiplies by it after
    // resampling.
    d.mSecondIlluminant.SampleSpline(mUVIlluminant.GetItem(0), d.mSpectStart, d.mSpectStep, mN);
}

cColorSpaceUVOnOff::~cColorSpaceUVOnOff() = default;

// Copies the first mN values to off and leaves in d the UV-excited part on the base range,
// relative to the main illuminant. The input must hold mN + mM values.
void cColorSpaceUVOnOff::split(const double* in, double* off, double* d) const {
    const ColorSpaceStructUVOnOff& desc = mDescription;
    std::copy_n(in, mN, off);
    const bool sameRange = desc.UVOnspectStart == desc.mSpectStart && desc.UVOnspectEnd == desc.mSpectEnd &&
                           desc.UVOnspectStep == desc.mSpectStep;
    // Equal ranges mean equal counts, so the values can be copied without a spline.
    if (sameRange) {
        std::copy_n(in + mN, mN, d);
    } else {
        ScratchBuffer<256> slopes(static_cast<std::size_t>(std::max(mM, 1)));
        SplineSetup(mM, mUVOnWavelengths.GetItem(0), in + mN, slopes.data());
        SplineEvaluate(mM, mUVOnWavelengths.GetItem(0), in + mN, slopes.data(), mN, mWavelengths.GetItem(0), d);
    }
    for (int i = 0; i < mN; ++i) {
        // With the flag set, the second curve is a total, and the excess over off is weighted by
        // the UV illuminant. Otherwise it is taken as the excited part already.
        if (desc.mCorrection) d[i] = (d[i] - off[i]) * mUVIlluminant[i] / kPi;
        d[i] *= mUVScaleFactor;
    }
    const int K = mCorrection.mNumItems;
    // Without correction steps there is nothing to correct by.
    if (K == 1) {
        for (int i = 0; i < mN; ++i) d[i] *= mCorrection.GetItem(0, i);
    } else if (K >= 2) {
        // The first base value, at the start of the range, decides which correction applies.
        const double x = in[0];
        ScratchBuffer<256> row(static_cast<std::size_t>(mN));
        const double* steps = mStepReflectance.GetItem(0);
        // Outside the listed steps the nearest end row is used as it stands, so the spline never
        // extrapolates.
        if (x >= steps[K - 1]) {
            std::copy_n(mCorrection.GetItem(K - 1), mN, row.data());
        } else if (x <= steps[0]) {
            std::copy_n(mCorrection.GetItem(0), mN, row.data());
        } else {
            ScratchBuffer<1024> slopes(static_cast<std::size_t>(K) * mN);
            // Splines each wavelength's column over the K steps and evaluates them all at x,
            // giving one row of factors.
            SplineSetupMulti(K, steps, mCorrection.GetItem(0), slopes.data(), mN);
            SplineEvaluateMulti(K, steps, mCorrection.GetItem(0), slopes.data(), 1, &x, row.data(), mN);
        }
        for (int i = 0; i < mN; ++i) d[i] *= row[i];
    }
    // Cancels the earlier division by pi and relates the result to the main illuminant. With on
    // 0.9, off 0.8, a UV sample of 50, a main sample of 100 and both factors at 1, d is 0.1 * 50 /
    // 100 = 0.05.
    for (int i = 0; i < mN; ++i) d[i] = d[i] * kPi / mMainIlluminant[i];
}

void cColorSpaceUVOnOff::SideStepForward(const double* in, double* out) const {
    ScratchBuffer<512> off(static_cast<std::size_t>(mN)), d(static_cast<std::size_t>(mN));
    split(in, off.data(), d.data());
    // Limits the sum from below, so a strongly negative excited part cannot pull the result under
    // -0.00001.
    for (int i = 0; i < mN; ++i) out[i] = std::max(off[i] + d[i], -1.0e-5);
}

void cColorSpaceUVOnOff::ToXYZ(const double* in, double* out) const {
    ScratchBuffer<512> off(static_cast<std::size_t>(mN)), d(static_cast<std::size_t>(mN));
    split(in, off.data(), d.data());
    double offXYZ[3], onXYZ[3];
    // Each part goes through its own space, off with the description's settings and d with
    // illuminant E, so they are added only as XYZ; the lower limit of SideStepForward does not
    // apply here.
    mOffSpace->ToXYZ(off.data(), offXYZ);
    mOnSpace->ToXYZ(d.data(), onXYZ);
    for (int i = 0; i < 3; ++i) out[i] = offXYZ[i] + onXYZ[i];
}

}  // namespace mv::engine

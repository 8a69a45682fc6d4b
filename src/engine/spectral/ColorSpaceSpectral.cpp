/*
 * Weights spectral curves into XYZ and carries curves from the source wavelength grid to the
 * destination's. The constructor prepares both jobs: it records whether the two ranges agree, then
 * obtains a weighting either from the E308 tables or, where they do not apply, from the illuminant
 * and observer. ToXYZ hands the curve to that weighting, while both side steps share one
 * resampling routine that reads the stored grids.
 */
#include "engine/spectral/ColorSpaceSpectral.h"

#include "engine/core/ScratchBuffer.h"
#include "engine/numerics/HermiteSpline.h"
#include "engine/spectral/E308Tables.h"

#include <algorithm>

namespace mv::engine {

namespace {

// The table columns are scaled to a white point with Y = 100, so a curve of all ones gives Y = 100
// * 0.01 = 1.
constexpr double kE308Factor = 0.01;

std::vector<double> gridOf(const ColorSpaceStruct& description) {
    std::vector<double> grid(std::max(description.GetNumberOfChannels(), 0));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        // Computed from the index, so rounding does not build up along the grid.
        grid[i] = description.mSpectStart + static_cast<double>(i) * description.mSpectStep;
    }
    return grid;
}

}  // namespace

cColorSpaceSpectral::cColorSpaceSpectral(const ColorSpaceStruct& source, const ColorSpaceStruct& destination)
    : mSampleCount(SpectralSampleCount(source.mSpectStart, source.mSpectEnd, source.mSpectStep)) {
    const double start = source.mSpectStart;
    const double end = source.mSpectEnd;
    const double step = source.mSpectStep;
    mSameRange = start == destination.mSpectStart && end == destination.mSpectEnd &&
                 step == destination.mSpectStep;
    if (!mSameRange) {
        mSourceGrid = gridOf(source);
        mDestinationGrid = gridOf(destination);
    }
    const int method = source.mWeightingMethod;
    if (method == kWeightingTable5 || method == kWeightingTable6) {
        // The tables weigh the measured samples themselves, one weight per sample.
        cDataCollection x;
        cDataCollection y;
        cDataCollection z;
        int first[3];
        int last[3];
        // A result of 0, for instance for a 5 nm step or an observer other than CIE 1931, falls
        // through to the computed weights below.
        if (getCurves(source, x, y, z, start, step, mSampleCount, first[0], last[0], first[1], last[1],
                      first[2], last[2]) == 1) {
            std::array<std::vector<double>, 3> weights;
            const cDataCollection* columns[3] = {&x, &y, &z};
            for (int c = 0; c < 3; ++c) {
                weights[c].assign(columns[c]->mData.get(), columns[c]->mData.get() + columns[c]->valueCount());
            }
            mWeighting = std::make_unique<cSpectralWeighting>(start, end, step, source.mAbsolute, weights,
                                                              kE308Factor);
            mE308 = true;
            return;
        }
    }
    mWeighting = std::make_unique<cSpectralWeighting>(start, end, step, method, source.mAbsolute,
                                                      source.mObserver,
                                                      source.mUseIlluminant ? &source.mIlluminant : nullptr);
}

void cColorSpaceSpectral::ToXYZ(const double* in, double* out) const { mWeighting->ToXYZ(in, out); }

void cColorSpaceSpectral::SideStepForward(const double* in, double* out) const { resample(in, out); }

void cColorSpaceSpectral::SideStepBackward(const double* in, double* out) const { resample(in, out); }

void cColorSpaceSpectral::resample(const double* in, double* out) const {
    // The grid vectors stay empty when the ranges agree, so this case has to be handled before
    // they are used.
    if (mSameRange) {
        std::copy_n(in, mSampleCount, out);
        return;
    }
    const int n = static_cast<int>(mSourceGrid.size());
    const int m = static_cast<int>(mDestinationGrid.size());
    // The spline needs at least two source samples; with fewer, out is left untouched.
    if (n < 2 || m < 1) return;
    ScratchBuffer<> work(static_cast<std::size_t>(n + m));
    double* slopes = work.data();
    // Written to a separate row first: in and out may be one buffer.
    double* row = slopes + n;
    SplineSetup(n, mSourceGrid.data(), in, slopes);
    SplineEvaluate(n, mSourceGrid.data(), in, slopes, m, mDestinationGrid.data(), row);
    std::copy_n(row, m, out);
}

}  // namespace mv::engine

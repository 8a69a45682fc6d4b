// How reflectance on a measured wavelength grid is weighted into XYZ: the illuminant's SPD and the
// observer's colour-matching functions combined once into three weight vectors on the measured
// wavelengths, the bands outside the measured range folded into the end weights, and three
// normalisation factors that map the perfect reflector onto the illuminant's white with Y = 1.
#pragma once

#include "engine/illuminant/Illuminant.h"

#include <array>
#include <vector>

namespace mv::engine {

// Weighting methods of a spectral description.
enum SpectralWeightingMethod {
    kWeightingDirect = 0,        // illuminant and functions sampled at the measurement interval
    kWeightingSpline = 1,        // 1 nm weights, the curve interpolated at each conversion
    kWeightingTable5 = 2,        // 10 nm tables for bandpass-corrected data
    kWeightingTable6 = 3,        // 10 nm tables that include the bandpass correction
    kWeightingSprague = 4,       // the default
    kWeightingLagrange = 5,
};

// Number of samples of a regular wavelength range.
int SpectralSampleCount(double start, double end, double step);

class cSpectralWeighting {
public:
    enum Mode { kModeDirect = 0, kModeSpline = 1, kModeSprague = 2, kModeLagrange = 3 };

    // Weights for curves on start..end at step. illuminant is the description's illuminant when it
    // is in use, else null (a constant 100 with white 1/1/1); absolute weights with the
    // equal-energy illuminant instead and scales the result by 68.3.
    cSpectralWeighting(double start, double end, double step, int method, bool absolute,
                       const ObserverTriple& observer, const cIlluminantDescription* illuminant);
    // Ready-made weights on the measured grid (tabulated weighting), each applied with factor k.
    cSpectralWeighting(double start, double end, double step, bool absolute,
                       const std::array<std::vector<double>, 3>& weights, double k);

    // X, Y, Z of a curve of sampleCount() values. Re-entrant: interpolation works on the stack.
    void ToXYZ(const double* curve, double* xyz) const;

    int mode() const { return mMode; }
    int sampleCount() const { return mSampleCount; }
    int weightingCount() const { return mWeightingCount; }
    double weightingStep() const { return mWeightingStep; }
    const std::vector<double>& weights(int channel) const { return mWeights[channel]; }
    int first(int channel) const { return mFirst[channel]; }
    int last(int channel) const { return mLast[channel]; }
    // The normalisation factor of channel 0 (X), 1 (Y) or 2 (Z).
    double factor(int channel) const { return mFactor[channel]; }
    const cIlluminantDescription& illuminant() const { return mIlluminant; }

private:
    int mMode = kModeDirect;
    bool mAbsolute = false;
    double mStart = 0.0;
    double mEnd = 0.0;
    double mSourceStep = 0.0;
    double mWeightingStep = 0.0;
    int mSampleCount = 0;
    int mWeightingCount = 0;
    std::array<std::vector<double>, 3> mWeights;
    std::array<int, 3> mFirst{};
    std::array<int, 3> mLast{};
    std::array<double, 3> mFactor{};
    cIlluminantDescription mIlluminant;
    // Wavelengths of the measured curve and of the 1 nm weighting grid (spline mode only).
    std::vector<double> mSourceWavelengths;
    std::vector<double> mWeightingWavelengths;

    void buildDistributedWeights(double offset, int gridCount, const std::vector<double>& light);
    void buildFoldedWeights(double offset, int gridCount, const std::vector<double>& light);
};

}  // namespace mv::engine

// The light of every spectral computation: an illuminant's type, correlated colour temperature,
// relative SPD on a regular wavelength grid, and its white point under an observer.
#pragma once

#include "engine/illuminant/Observer.h"

#include <vector>

namespace mv::engine {

enum IlluminantType {
    kIlluminantNone = 0,
    kIlluminantDaylight = 1,      // of the given correlated colour temperature
    kIlluminantBlackbody = 2,     // Planckian radiator of the given temperature
    kIlluminantA = 3,
    kIlluminantE = 6,             // equal energy
    kIlluminantF1 = 7,
    kIlluminantF2 = 8,
    kIlluminantF3 = 9,
    kIlluminantF7 = 13,
    kIlluminantF8 = 14,
    kIlluminantF9 = 15,
    kIlluminantF10 = 16,
    kIlluminantF11 = 17,
    kIlluminantTabulated = 19,    // an SPD given by the caller
};

class cIlluminantDescription {
public:
    int mType = kIlluminantNone;
    // Kelvin: the input of the daylight and Planckian builders, replaced by Robertson's estimate
    // whenever the white point is integrated.
    double mCCT = 0.0;
    double mStart = 0.0;
    double mEnd = 0.0;
    double mStep = 0.0;
    int mCount = 0;
    // Relative units (100 at the source table's normalisation wavelength); sample i lies at
    // mStart + i * mStep. Empty when there is no SPD.
    std::vector<double> mSamples;
    // Relative to Y = 1.
    double mWhiteX = 1.0;
    double mWhiteY = 1.0;
    double mWhiteZ = 1.0;
    // The observer of the white point.
    ObserverTriple mObserver;

    // Builds the SPD of the type (value is the temperature where the type uses one) and its white
    // point. Unknown ids give type 0 with white 1/1/1. Returns 0.
    int SetIlluminant(int type, double value);
    // CIE D50 under the CIE 1931 observer: white 0.96422 / 1 / 0.82521.
    void SetD50();
    // A tabulated SPD (type 19) of int((end - start) / step + 0.5) + 1 values. Returns 0.
    int SetSpectrum(const double* values, double start, double end, double step);
    void ComputeWhitePoint();
    // Compares everything but the white point; samples only when both sides have them.
    bool IsEqual(const cIlluminantDescription& other) const;

    bool hasSamples() const { return !mSamples.empty(); }

    // The SPD at start + i * step, i < count. Without an SPD every value is 100.
    void SampleSpline(double* out, double start, double step, int count) const;
    // Sprague (Lagrange) interpolation when the table step is 5 or 10 nm and the wanted step 1 nm;
    // spline sampling otherwise. A start off the table's grid leaves out untouched.
    void SampleSprague(double* out, double start, double step, int count) const;
    void SampleLagrange(double* out, double start, double step, int count) const;

private:
    void clearSpectrum();
    void setSamples(const double* values, double start, double end, double step, int count);
    void buildDaylightSpectrum();
    void buildBlackbodySpectrum();
    bool whiteFromTable();
    void integrateWhitePoint();
    template <class Interpolate>
    void sampleOnTableGrid(double* out, double start, double step, int count, Interpolate interpolate) const;
};

// Robertson's method: the correlated colour temperature of xyz in kelvin. False (cct unchanged)
// when the chromaticity lies outside the isotemperature lines.
bool CorrelatedColorTemperature(const double* xyz, double& cct);

}  // namespace mv::engine

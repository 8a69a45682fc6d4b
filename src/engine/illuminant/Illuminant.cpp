/*
 * Builds the spectrum of a light source, derives its white point and resamples the spectrum for
 * callers. SetIlluminant empties the old samples, has a builder or a lamp table fill them through
 * setSamples, and ends in ComputeWhitePoint, which prefers a tabulated white and otherwise
 * integrates the samples. Integration also overwrites mCCT, so that field is the input of the
 * builders and later a result. The white depends on mObserver, which therefore has to be set
 * before building, or ComputeWhitePoint called again after it changes. The sampling methods only
 * read the stored grid.
 */
#include "engine/illuminant/Illuminant.h"

#include "engine/illuminant/CieTables.h"
#include "engine/illuminant/WhitePointTable.h"
#include "engine/numerics/HermiteSpline.h"
#include "engine/numerics/Lagrange.h"
#include "engine/numerics/LinearInterpolation.h"
#include "engine/numerics/Sprague.h"
#include "engine/spectral/SpectralWeighting.h"

#include <algorithm>
#include <cmath>

namespace mv::engine {

namespace {

constexpr double kFullStart = 300.0;
constexpr double kFullEnd = 830.0;
constexpr double kLampStart = 380.0;
constexpr double kLampEnd = 780.0;
constexpr double kLampStep = 5.0;
constexpr double kD50Temperature = 5003.0;
constexpr double kD65Temperature = 6504.0;
// Temperatures below this start from the D50 table, those from 5750 K upwards from the D65 table.
constexpr double kDaylightSplit = 5750.0;
constexpr double kIlluminantATemperature = 2856.0;

// Planck's law with the wavelength in nm; c1 cancels in every use.
double planck(double wavelength, double temperature) {
    constexpr double c1 = 3.7418e19;
    // In nm K, to match the wavelength unit: 500 nm at 5003 K gives an exponent of about 5.75.
    constexpr double c2 = 1.4388e7;
    return c1 / (std::pow(wavelength, 5.0) * (std::exp(c2 / (wavelength * temperature)) - 1.0));
}

// The Planck curve on the grid, divided by its maximum over the grid.
std::vector<double> normalisedPlanck(double temperature, double start, double step, int count) {
    std::vector<double> curve(count);
    for (int i = 0; i < count; ++i) curve[i] = planck(start + i * step, temperature);
    // The maximum is that of the samples, not of the continuous curve. At 2856 K the true peak
    // lies near 1015 nm, so on a grid ending at 830 nm the last sample becomes 1. count must be at
    // least 1, or there is no element to read.
    const double peak = *std::max_element(curve.begin(), curve.end());
    for (double& v : curve) v /= peak;
    return curve;
}

// Null means that the type is not a lamp, which is how SetIlluminant recognises an unknown id.
const double* lampTable(int type) {
    switch (type) {
        case kIlluminantF1: return cie::lamps_F1;
        case kIlluminantF2: return cie::lamps_F2;
        case kIlluminantF3: return cie::lamps_F3;
        case kIlluminantF7: return cie::lamps_F7;
        case kIlluminantF8: return cie::lamps_F8;
        case kIlluminantF9: return cie::lamps_F9;
        case kIlluminantF10: return cie::lamps_F10;
        case kIlluminantF11: return cie::lamps_F11;
        default: return nullptr;
    }
}

}  // namespace

// The grid fields are reset along with the samples because IsEqual compares them even when there
// is no spectrum.
void cIlluminantDescription::clearSpectrum() {
    mSamples.clear();
    mStart = mEnd = mStep = 0.0;
    mCount = 0;
}

// Copies count values, so the source may be a local buffer, but it must not lie inside mSamples.
// The caller has to keep count consistent with start, end and step, as nothing is checked here.
void cIlluminantDescription::setSamples(const double* values, double start, double end, double step,
                                        int count) {
    mStart = start;
    mEnd = end;
    mStep = step;
    mCount = count;
    mSamples.assign(values, values + count);
}

int cIlluminantDescription::SetIlluminant(int type, double value) {
    clearSpectrum();
    mType = type;
    mCCT = value;
    // The neutral white is in place before any builder runs, so it is what remains if no white can
    // be found.
    mWhiteX = mWhiteY = mWhiteZ = 1.0;
    switch (type) {
        case kIlluminantNone:
            break;
        case kIlluminantDaylight:
            buildDaylightSpectrum();
            break;
        case kIlluminantA:
            // Illuminant A is the Planckian radiator at a fixed temperature, so the value passed
            // in is ignored.
            mCCT = kIlluminantATemperature;
            [[fallthrough]];
        case kIlluminantBlackbody:
            buildBlackbodySpectrum();
            break;
        case kIlluminantE: {
            // 531 values cover 300 to 830 nm at 1 nm with both ends included.
            const std::vector<double> flat(531, 100.0);
            setSamples(flat.data(), kFullStart, kFullEnd, 1.0, 531);
            break;
        }
        default:
            if (const double* table = lampTable(type)) {
                // The lamp's CCT comes from its integrated white; the tabulated white then
                // replaces the integrated one where the table has it.
                SetSpectrum(table, kLampStart, kLampEnd, kLampStep);
                // SetSpectrum has left the type as tabulated, so the lamp's id must return before
                // the final ComputeWhitePoint can find its row. A lamp without a row for the
                // observer is integrated again.
                mType = type;
            } else {
                mType = kIlluminantNone;
            }
            break;
    }
    // Has to come last, since it reads the type, temperature and samples settled above.
    ComputeWhitePoint();
    return 0;
}

void cIlluminantDescription::SetD50() {
    // The observer is reset first because the white lookup inside SetIlluminant depends on it.
    mObserver = ObserverTriple{};
    SetIlluminant(kIlluminantDaylight, kD50Temperature);
}

int cIlluminantDescription::SetSpectrum(const double* values, double start, double end, double step) {
    mType = kIlluminantTabulated;
    // The number of values read follows from the range: 380 to 780 nm at 5 nm gives 81. The array
    // must hold at least that many.
    setSamples(values, start, end, step, SpectralSampleCount(start, end, step));
    ComputeWhitePoint();
    return 0;
}

void cIlluminantDescription::buildDaylightSpectrum() {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(mCCT > 0.0)) {
        // No temperature, no spectrum: a zero or negative temperature would divide by zero.
        mType = kIlluminantNone;
        return;
    }
    // Only an exact match takes the table unchanged; 5004 K already goes through the scaling
    // below.
    if (mCCT == kD50Temperature) {
        setSamples(cie::d50_D50, kFullStart, kFullEnd, 5.0, cie::kD50Count);
        return;
    }
    if (mCCT == kD65Temperature) {
        setSamples(cie::d65_D65, kFullStart, kFullEnd, 1.0, cie::kD65Count);
        return;
    }
    // The nearer CIE daylight table re-tilted by the ratio of two peak-normalised Planck curves.
    const bool fromD50 = mCCT < kDaylightSplit;
    // The base table also fixes the grid of the result: 107 samples at 5 nm below the split, 531
    // at 1 nm from it on. Both Planck curves must use that same grid, as they are combined index
    // by index.
    const double base = fromD50 ? kD50Temperature : kD65Temperature;
    const double* table = fromD50 ? cie::d50_D50 : cie::d65_D65;
    const double step = fromD50 ? 5.0 : 1.0;
    const int count = fromD50 ? cie::kD50Count : cie::kD65Count;
    const std::vector<double> wanted = normalisedPlanck(mCCT, kFullStart, step, count);
    const std::vector<double> reference = normalisedPlanck(base, kFullStart, step, count);
    std::vector<double> samples(count);
    // Where the wanted curve is 0.9 and the reference 1.0, a table value of 100 becomes 90. The
    // result is not normalised again.
    for (int i = 0; i < count; ++i) samples[i] = table[i] * wanted[i] / reference[i];
    setSamples(samples.data(), kFullStart, kFullEnd, step, count);
}

void cIlluminantDescription::buildBlackbodySpectrum() {
    if (!(mCCT > 0.0)) {
        // No temperature, no spectrum: a zero or negative temperature would divide by zero.
        mType = kIlluminantNone;
        return;
    }
    std::vector<double> samples = normalisedPlanck(mCCT, kFullStart, 1.0, 531);
    // The largest sample on the grid becomes 100; for illuminant A that is the one at 830 nm.
    for (double& v : samples) v *= 100.0;
    setSamples(samples.data(), kFullStart, kFullEnd, 1.0, 531);
}

bool cIlluminantDescription::whiteFromTable() {
    double x = 0.0;
    double z = 0.0;
    // A miss leaves the white untouched. A hit leaves mCCT alone, so daylight at 6504 K keeps
    // exactly that figure instead of an estimate.
    if (!TabulatedWhitePoint(mType, mCCT, mObserver.type, x, z)) return false;
    mWhiteX = x;
    mWhiteY = 1.0;
    mWhiteZ = z;
    return true;
}

void cIlluminantDescription::integrateWhitePoint() {
    // A spectral weighting without an illuminant of its own averages the SPD under each function.
    const cSpectralWeighting weighting(mStart, mEnd, mStep, kWeightingSprague, false, mObserver, nullptr);
    double xyz[3] = {mWhiteX, mWhiteY, mWhiteZ};
    weighting.ToXYZ(mSamples.data(), xyz);
    // Scales to Y = 1. Y is the divisor and so is set last; when it is not positive the values
    // stay unscaled.
    if (xyz[1] > 0.0) {
        xyz[0] /= xyz[1];
        xyz[2] /= xyz[1];
        xyz[1] = 1.0;
    }
    mWhiteX = xyz[0];
    mWhiteY = xyz[1];
    mWhiteZ = xyz[2];
    // The result is deliberately not needed: on failure mCCT keeps its earlier value, such as the
    // temperature that was asked for.
    CorrelatedColorTemperature(xyz, mCCT);
}

void cIlluminantDescription::ComputeWhitePoint() {
    if (mType == kIlluminantNone) {
        mWhiteX = mWhiteY = mWhiteZ = 1.0;
        return;
    }
    // The table is tried before the samples are looked at, so a listed illuminant gets the
    // tabulated figures and not slightly different integrated ones.
    if (whiteFromTable()) return;
    // Nothing to integrate without an SPD.
    if (!hasSamples()) return;
    integrateWhitePoint();
}

bool cIlluminantDescription::IsEqual(const cIlluminantDescription& other) const {
    // Temperatures and grids are compared exactly, without a tolerance, and before the longer walk
    // over the samples.
    if (!(mObserver == other.mObserver) || mType != other.mType || mCCT != other.mCCT ||
        mStart != other.mStart || mEnd != other.mEnd || mStep != other.mStep ||
        mCount != other.mCount) {
        return false;
    }
    if (!hasSamples() || !other.hasSamples()) return true;
    return mSamples == other.mSamples;
}

void cIlluminantDescription::SampleSpline(double* out, double start, double step, int count) const {
    if (!hasSamples()) {
        std::fill_n(out, count, 100.0);
        return;
    }
    std::vector<double> table(mCount);
    for (int i = 0; i < mCount; ++i) table[i] = mStart + i * mStep;
    std::vector<double> slopes(mCount);
    std::vector<double> wanted(count);
    for (int k = 0; k < count; ++k) wanted[k] = start + k * step;
    SplineSetup(mCount, table.data(), mSamples.data(), slopes.data());
    for (int k = 0; k < count; ++k) {
        // Nothing is extrapolated: a lamp table starting at 380 nm yields 0 at 370 nm. A single
        // sample cannot carry a spline and gives 0 everywhere.
        if (wanted[k] < mStart || wanted[k] > mEnd || mCount < 2) {
            out[k] = 0.0;
        } else {
            SplineEvaluate(mCount, table.data(), mSamples.data(), slopes.data(), 1, &wanted[k], &out[k]);
        }
    }
    // Only a grid coarser than the table skips over samples, so equal or finer steps are finished
    // here.
    if (!(step > mStep) || count < 2) return;
    // Band-pass correction: the table's detail between the wanted wavelengths, measured against the
    // line through the uncorrected values, is shared out to the neighbouring outputs.
    const std::vector<double> plain(out, out + count);
    const double a = step;
    const double s = mStep;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < mCount; ++i) {
            const double q = table[i];
            // Both tests are strict, so a table sample exactly on a wanted wavelength adds
            // nothing. The first and last outputs have a neighbour on one side only.
            const bool below = k > 0 && q > wanted[k - 1] && q < wanted[k];
            const bool above = k < count - 1 && q > wanted[k] && q < wanted[k + 1];
            if (!below && !above) continue;
            double line = 0.0;
            InterpolateLinear(wanted.data(), plain.data(), count, q, &line);
            const double distance = below ? wanted[k] - q : q - wanted[k];
            // With a wanted step of 10 and a table step of 5, a sample midway between two outputs
            // has weight 0.5 * 0.5 = 0.25. If it lies 4 above the line, each of the two outputs
            // rises by 1.
            out[k] += (mSamples[i] - line) * (distance / a) * (s / a);
        }
    }
}

template <class Interpolate>
void cIlluminantDescription::sampleOnTableGrid(double* out, double start, double step, int count,
                                               Interpolate interpolate) const {
    if (!hasSamples()) {
        std::fill_n(out, count, 100.0);
        return;
    }
    // The grid interpolators are used only for 5 or 10 nm tables read out at 1 nm; other
    // combinations go to the spline.
    if (!(mStep == 5.0 || mStep == 10.0) || step != 1.0) {
        SampleSpline(out, start, step, count);
        return;
    }
    const int tableStart = static_cast<int>(mStart);
    const int outStart = static_cast<int>(start);
    // With a table from 380 nm at 5 nm, a start of 400 passes the test below (20 % 5 = 0) and 402
    // does not. A caller that may pass such a start has to fill out beforehand.
    const int tableStep = static_cast<int>(mStep);
    // A start off the table's grid leaves the output untouched.
    if ((outStart - tableStart) % tableStep != 0) return;
    interpolate(tableStart, tableStep, outStart, out);
}

void cIlluminantDescription::SampleSprague(double* out, double start, double step, int count) const {
    sampleOnTableGrid(out, start, step, count, [&](int tableStart, int tableStep, int outStart, double* to) {
        // The output step is the literal 1 because sampleOnTableGrid calls this only when step is
        // 1.0.
        SpragueInterpolate(tableStart, tableStep, mCount, outStart, 1, count, mSamples.data(), to);
    });
}

void cIlluminantDescription::SampleLagrange(double* out, double start, double step, int count) const {
    sampleOnTableGrid(out, start, step, count, [&](int tableStart, int tableStep, int outStart, double* to) {
        LagrangeResample(tableStart, tableStep, mCount, outStart, 1, count, 3, mSamples.data(), to);
    });
}

}  // namespace mv::engine

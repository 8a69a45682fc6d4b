/*
 * Checks how spectral curves are turned into XYZ, and how they are moved between wavelength grids.
 * A descriptor carries the range, step, weighting method and illuminant; the colour space built
 * from it settles on a weighting mode, which may differ from the method asked for, and applies one
 * weight per band and channel. Tabulated E308 weights are used where they apply, otherwise weights
 * are derived by Sprague, spline, Lagrange or direct weighting. Constant curves, smooth curves and
 * straight lines serve as inputs because their results are known or can be compared between
 * methods.
 */
#include "engine/spectral/ColorSpaceSpectral.h"
#include "engine/spectral/E308Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace mv::engine {
namespace {

ColorSpaceStruct spectral(double start, double end, double step, int method = kWeightingSprague) {
    ColorSpaceStruct d;
    d.SetType(kSpaceSpectral);
    d.SetSpectralRange(start, end, step);
    d.mWeightingMethod = method;
    return d;
}

// Works on its own copy of the descriptor, so the caller's stays unchanged. Daylight here means
// D50; the other types are set with a temperature argument of 0.
ColorSpaceStruct underIlluminant(ColorSpaceStruct d, int type) {
    cIlluminantDescription light;
    if (type == kIlluminantDaylight) {
        light.SetD50();
    } else {
        light.SetIlluminant(type, 0.0);
    }
    d.SetIlluminantDescription(light);
    return d;
}

// ToXYZ gets only pointers, so count must equal the number of channels of the descriptor the space
// was built from.
std::array<double, 3> xyzOfConstant(const cColorSpaceSpectral& space, int count, double value) {
    std::vector<double> curve(count, value);
    std::array<double, 3> xyz{};
    space.ToXYZ(curve.data(), xyz.data());
    return xyz;
}

// A reflectance of 1 in every band leaves just the illuminant weighted by the observer, so the
// result is the white point with Y = 1.
TEST(SpectralSpace, PerfectReflectorGivesTheIlluminantsWhite) {
    // The first three fields choose the setup; mode and e308 say which weighting the space should
    // end up with, since a requested method can fall back to another.
    struct Case {
        int illuminant;
        int method;
        double step;
        int mode;
        bool e308;
        std::array<double, 3> white;
        double tolerance;
    };
    const Case cases[] = {
        // Sprague weighting of the default method.
        {kIlluminantDaylight, kWeightingSprague, 10, cSpectralWeighting::kModeSprague, false, {0.96422, 1.0, 0.82521}, 2e-4},
        // Table 5 columns are scaled to the white point exactly.
        {kIlluminantDaylight, kWeightingTable5, 10, cSpectralWeighting::kModeDirect, true, {0.96422, 1.0, 0.82521}, 1e-12},
        {kIlluminantDaylight, kWeightingTable6, 10, cSpectralWeighting::kModeDirect, true, {0.96422, 1.0, 0.82521}, 1e-12},
        {kIlluminantA, kWeightingTable5, 10, cSpectralWeighting::kModeDirect, true, {1.0985, 1.0, 0.3558}, 1e-12},
        {kIlluminantF7, kWeightingTable5, 10, cSpectralWeighting::kModeDirect, true, {0.95041, 1.0, 1.08747}, 1e-12},
        // No Table 6 for A: Sprague weighting.
        {kIlluminantA, kWeightingTable6, 10, cSpectralWeighting::kModeSprague, false, {1.0985, 1.0, 0.3558}, 5e-4},
        // E308 only at 10 nm: Sprague at 5 nm, spline at 20 nm.
        {kIlluminantDaylight, kWeightingTable5, 5, cSpectralWeighting::kModeSprague, false, {0.96422, 1.0, 0.82521}, 2e-4},
        {kIlluminantDaylight, kWeightingTable5, 20, cSpectralWeighting::kModeSpline, false, {0.96422, 1.0, 0.82521}, 2e-4},
        {kIlluminantDaylight, kWeightingSprague, 20, cSpectralWeighting::kModeSpline, false, {0.96422, 1.0, 0.82521}, 2e-4},
        {kIlluminantDaylight, kWeightingLagrange, 10, cSpectralWeighting::kModeLagrange, false, {0.96422, 1.0, 0.82521}, 2e-4},
        {kIlluminantDaylight, kWeightingDirect, 10, cSpectralWeighting::kModeDirect, false, {0.96422, 1.0, 0.82521}, 2e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "illuminant " << c.illuminant << " method " << c.method << " step " << c.step);
        const ColorSpaceStruct source = underIlluminant(spectral(380, 730, c.step, c.method), c.illuminant);
        const cColorSpaceSpectral space(source, source);
        EXPECT_EQ(space.weighting().mode(), c.mode);
        EXPECT_EQ(space.usesE308Table(), c.e308);
        // The tabulated weights add up to 100 for Y, so a factor of 0.01 brings a perfect
        // reflector back to 1.
        if (c.e308) {
            for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(space.weighting().factor(channel), 0.01);
        }
        // The count is taken from the descriptor rather than worked out here: 380 to 730 nm is 36
        // bands at 10 nm, but not a whole number of 20 nm steps.
        const int count = source.GetNumberOfChannels();
        const std::array<double, 3> xyz = xyzOfConstant(space, count, 1.0);
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(xyz[channel], c.white[channel], c.tolerance);
    }
}

TEST(SpectralSpace, SpragueWeightsFoldTheUnmeasuredBands) {
    const ColorSpaceStruct shortRange = underIlluminant(spectral(380, 730, 10), kIlluminantDaylight);
    const cColorSpaceSpectral space(shortRange, shortRange);
    // (730 - 380) / 10 + 1 = 36 weights, the last one at index 35.
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(space.weighting().weights(channel).size(), 36u);
    // The 730 nm weight of 380..730 holds what 730..780 nm weigh when they are measured.
    const ColorSpaceStruct longRange = underIlluminant(spectral(380, 780, 10), kIlluminantDaylight);
    const cColorSpaceSpectral full(longRange, longRange);
    // Z is left out because its observer function is zero at these long wavelengths: there would
    // be no tail to compare, and the strict inequality below could not hold.
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double>& w = full.weighting().weights(channel);
        // Index 35 is 380 + 35 * 10 = 730 nm, so the sum runs over the six bands from 730 to 780
        // nm. Each space's weights are multiplied by its own factor before comparing, as the raw
        // weights may be scaled differently.
        const double tail = std::accumulate(w.begin() + 35, w.end(), 0.0) * full.weighting().factor(channel);
        EXPECT_NEAR(space.weighting().weights(channel)[35] * space.weighting().factor(channel), tail, 0.1 * tail);
        // Folding must raise the last weight clearly above the plain 730 nm weight; a weighting
        // that merely dropped the longer bands would pass neither check.
        EXPECT_GT(space.weighting().weights(channel)[35], 1.5 * w[35]);
    }
}

TEST(SpectralSpace, E308TablesMatchThePublishedWhitePointsAndSums) {
    struct Case {
        int illuminant;
        double cct;
        int table;
        std::array<double, 3> white;
        double tolerance;
    };
    const Case cases[] = {
        {kIlluminantA, 0.0, 5, {109.85, 100.0, 35.58}, 0.01},
        {kIlluminantDaylight, 5003.0, 5, {96.422, 100.0, 82.521}, 0.01},
        {kIlluminantDaylight, 5003.0, 6, {96.422, 100.0, 82.521}, 0.01},
        {kIlluminantF7, 0.0, 5, {95.041, 100.0, 108.747}, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "illuminant " << c.illuminant << " table " << c.table);
        // Tables are looked up by illuminant, colour temperature and table number together. The
        // illuminants other than daylight are looked up with a temperature of 0.
        const E308Table* table = FindE308Table(c.illuminant, c.cct, c.table);
        ASSERT_NE(table, nullptr);
        for (int channel = 0; channel < 3; ++channel) {
            ASSERT_EQ(table->columns[channel].size(), static_cast<std::size_t>(kE308Rows));
            const double sum = std::accumulate(table->columns[channel].begin(), table->columns[channel].end(), 0.0);
            EXPECT_NEAR(sum, table->sums[channel], 1e-9);
            // Computed from the CIE tables, the sums are the published white points.
            EXPECT_NEAR(table->sums[channel], c.white[channel], c.tolerance);
            // The stored white point is the rounded published value and must match exactly,
            // whereas the column sums only come within the tolerance.
            EXPECT_EQ(table->whitePoint[channel], c.white[channel]);
        }
    }
    // A combination without a table gives a null pointer, which callers must check before using
    // the result.
    EXPECT_EQ(FindE308Table(kIlluminantA, 0.0, 6), nullptr);
    EXPECT_EQ(FindE308Table(kIlluminantDaylight, 6504.0, 5), nullptr);
    EXPECT_EQ(FindE308Table(kIlluminantF2, 0.0, 5), nullptr);
}

TEST(SpectralSpace, GetCurvesFoldsTheRowsOutsideTheRange) {
    const ColorSpaceStruct source = underIlluminant(spectral(380, 730, 10, kWeightingTable5), kIlluminantDaylight);
    cDataCollection x;
    cDataCollection y;
    cDataCollection z;
    int first[3] = {-1, -1, -1};
    int last[3] = {-1, -1, -1};
    // The grid is passed as start, step and count: 380, 10, 36 ends at 730 nm. A return of 1 means
    // that the tables were applied, 0 that they were not.
    ASSERT_EQ(getCurves(source, x, y, z, 380, 10, 36, first[0], last[0], first[1], last[1], first[2], last[2]), 1);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(first[channel], 0);
        EXPECT_EQ(last[channel], 35);
    }
    const E308Table& table = *FindE308Table(kIlluminantDaylight, 5003.0, 5);
    // One scale, taken from the Y column, serves all channels and makes Y add up to 100; scaling
    // each channel by its own sum would shift the white point.
    const double scale = 100.0 / table.sums[1];
    ASSERT_EQ(y.valueCount(), 36u);
    // 360 and 370 nm go into the 380 nm weight, 740..780 nm into the 730 nm weight.
    EXPECT_NEAR(y.mData[0], (table.columns[1][0] + table.columns[1][1] + table.columns[1][2]) * scale, 1e-12);
    // Table rows start at 360 nm, so row 37 is 360 + 37 * 10 = 730 nm, and the loop gathers that
    // row and everything after it.
    double high = 0.0;
    for (int row = 37; row < kE308Rows; ++row) high += table.columns[1][row];
    EXPECT_NEAR(y.mData[35], high * scale, 1e-12);
    // A band inside the range takes a single row: index 10 is 480 nm, which is row 12 because the
    // table starts two rows earlier.
    EXPECT_NEAR(y.mData[10], table.columns[1][12] * scale, 1e-12);

    // Not applicable: no illuminant in use, another observer, a step other than 10, a start off
    // the 10 nm grid, or a weighting method without tables.
    ColorSpaceStruct other = source;
    // Each case starts again from a fresh copy of the valid source, so just one condition is
    // broken at a time.
    other.mUseIlluminant = false;
    EXPECT_EQ(getCurves(other, x, y, z, 380, 10, 36, first[0], last[0], first[1], last[1], first[2], last[2]), 0);
    other = source;
    other.mObserver.type = kObserverCIE1964;
    EXPECT_EQ(getCurves(other, x, y, z, 380, 10, 36, first[0], last[0], first[1], last[1], first[2], last[2]), 0);
    // 71 bands at 5 nm cover the same 380 to 730 nm, so the step is the only reason for refusal.
    EXPECT_EQ(getCurves(source, x, y, z, 380, 5, 71, first[0], last[0], first[1], last[1], first[2], last[2]), 0);
    EXPECT_EQ(getCurves(source, x, y, z, 385, 10, 35, first[0], last[0], first[1], last[1], first[2], last[2]), 0);
    other = source;
    other.mWeightingMethod = kWeightingSprague;
    EXPECT_EQ(getCurves(other, x, y, z, 380, 10, 36, first[0], last[0], first[1], last[1], first[2], last[2]), 0);
}

// A smooth reflectance: the weighting methods agree on it to a small fraction of a unit of XYZ.
std::vector<double> smoothCurve(double start, double step, int count) {
    std::vector<double> curve(count);
    for (int i = 0; i < count; ++i) {
        const double wavelength = start + i * step;
        // A bell curve on a base of 0.2, peaking at 0.8 at 600 nm; 60 nm to either side it has
        // dropped to 0.2 + 0.6 / e, about 0.42.
        curve[i] = 0.2 + 0.6 * std::exp(-std::pow((wavelength - 600.0) / 60.0, 2.0));
    }
    return curve;
}

TEST(SpectralSpace, WeightingMethodsAgreeOnASmoothCurve) {
    const std::vector<double> curve = smoothCurve(380, 10, 36);
    std::array<double, 3> reference{};
    const ColorSpaceStruct sprague = underIlluminant(spectral(380, 730, 10), kIlluminantDaylight);
    cColorSpaceSpectral(sprague, sprague).ToXYZ(curve.data(), reference.data());
    // The default Sprague result is the reference, so it is not in the list. The tolerance of 3e-3
    // is on a scale where white has Y = 1.
    for (int method : {kWeightingDirect, kWeightingSpline, kWeightingTable5, kWeightingTable6, kWeightingLagrange}) {
        SCOPED_TRACE(method);
        const ColorSpaceStruct source = underIlluminant(spectral(380, 730, 10, method), kIlluminantDaylight);
        std::array<double, 3> xyz{};
        cColorSpaceSpectral(source, source).ToXYZ(curve.data(), xyz.data());
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(xyz[channel], reference[channel], 3e-3);
    }
}

TEST(SpectralSpace, AbsoluteWeightingUsesEqualEnergyTimes683) {
    ColorSpaceStruct source = underIlluminant(spectral(380, 730, 10), kIlluminantA);
    source.mAbsolute = true;
    const cColorSpaceSpectral space(source, source);
    // The source asks for illuminant A, but absolute weighting puts the equal-energy illuminant in
    // its place.
    EXPECT_EQ(space.weighting().illuminant().mType, kIlluminantE);
    const std::array<double, 3> xyz = xyzOfConstant(space, 36, 1.0);
    // Under equal energy a perfect reflector has X = Y = Z, so one expected value, a tenth of 683,
    // serves all three channels.
    for (double v : xyz) EXPECT_NEAR(v, 68.3, 1e-9);
}

TEST(SpectralSpace, StartOffTheNanometreGridFallsBackToSplines) {
    const ColorSpaceStruct source = underIlluminant(spectral(380.5, 730.5, 10), kIlluminantDaylight);
    const cColorSpaceSpectral space(source, source);
    // The descriptor asks for Sprague weighting, but a start at 380.5 nm rules it out. The check
    // on Y shows that the fallback is still normalised to 1 for a perfect reflector.
    EXPECT_EQ(space.weighting().mode(), cSpectralWeighting::kModeSpline);
    const std::array<double, 3> xyz = xyzOfConstant(space, 36, 1.0);
    EXPECT_NEAR(xyz[1], 1.0, 1e-9);
}

TEST(SpectralSpace, SideStepsCopyOrResample) {
    const ColorSpaceStruct ten = spectral(400, 700, 10);
    const std::vector<double> curve = smoothCurve(400, 10, 31);
    std::vector<double> out(31, -1.0);
    const cColorSpaceSpectral same(ten, ten);
    // With equal grids on both sides the values are copied, so the comparison is exact. The curve
    // never falls below 0.2, and a leftover -1 would be noticed.
    same.SideStepForward(curve.data(), out.data());
    EXPECT_EQ(out, curve);
    std::fill(out.begin(), out.end(), -1.0);
    same.SideStepBackward(curve.data(), out.data());
    EXPECT_EQ(out, curve);

    // A straight line survives resampling exactly, also beyond the source's ends.
    const ColorSpaceStruct twenty = spectral(380, 720, 20);
    std::vector<double> line(31);
    // The line is 0.1 + 0.002 * (wavelength - 400), sampled at the 31 source wavelengths.
    for (int i = 0; i < 31; ++i) line[i] = 0.1 + 0.002 * i * 10.0;
    const cColorSpaceSpectral resampler(ten, twenty);
    std::vector<double> resampled(18, -1.0);
    resampler.SideStepForward(line.data(), resampled.data());
    // The 18 target bands run from 380 to 720 nm, while the source covers 400 to 700. The first
    // value, 0.1 - 0.04 = 0.06, and the last, 0.74, are therefore extrapolated.
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(resampled[i], 0.1 + 0.002 * (380 + 20 * i - 400), 1e-12) << i;
    std::fill(resampled.begin(), resampled.end(), -1.0);
    resampler.SideStepBackward(line.data(), resampled.data());
    // The backward step also takes the 31-value curve and fills the 18 bands; index 5 is 380 + 5 *
    // 20 = 480 nm, giving 0.1 + 0.16 = 0.26.
    EXPECT_NEAR(resampled[5], 0.1 + 0.002 * 80, 1e-12);
}

}  // namespace
}  // namespace mv::engine

/*
 * Checks the numeric conversions between XYZ and the colorimetric spaces, along with the density
 * step that works on spectra. Each space converts raw double arrays with ToXYZ and FromXYZ, while
 * steps inside one family use SameFamilyStep and skip XYZ. Round trips show that the directions
 * agree with each other, and reference values show that they agree with the published formulas.
 * The remaining cases cover clipping, division by zero, hue quadrants and calls whose input and
 * output are the same array.
 */
#include "engine/space/CielabFunctions.h"
#include "engine/space/ColorSpaceDensity.h"
#include "engine/space/ColorSpaceLab.h"
#include "engine/space/ColorSpaceRGB.h"
#include "engine/space/ColorSpaceXYZ.h"

#include "EngineDescriptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mv::engine {
namespace {

using test::described;

// Checks as many channels as the list has values, so actual must hold at least that many. A
// tolerance of 0 demands exact equality.
void expectNear3(const double* actual, std::initializer_list<double> expected, double tolerance) {
    int i = 0;
    for (double e : expected) {
        EXPECT_NEAR(actual[i], e, tolerance) << "channel " << i;
        ++i;
    }
}

// Forward then back through one space returns the input.
TEST(ColorimetricSpace, RoundTripsOfTheInvertibleSteps) {
    // One description supplies the same white to all three spaces; a round trip only closes when
    // both directions divide and multiply by the same white.
    const ColorSpaceStruct lab = described(kSpaceLab);
    const cColorSpaceLab labSpace(lab);
    const cColorSpaceLch lchSpace(lab);
    const cColorSpaceYxy yxySpace(lab);
    const cColorSpaceXYZ xyzSpace;
    const std::vector<std::array<double, 3>> xyzs = {
        {0.2, 0.3, 0.4}, {0.96422, 1.0, 0.82521}, {0.001, 0.002, 0.003}, {0.5, 0.1, 0.05}, {1.2, 1.1, 0.9}};
    // The inputs include the white itself, a color brighter than white in X, Y and Z, and one so
    // dark that its ratios to white fall on the linear part of the Lab curve.
    for (const auto& xyz : xyzs) {
        double v[3];
        double back[3];
        labSpace.FromXYZ(xyz.data(), v);
        labSpace.ToXYZ(v, back);
        expectNear3(back, {xyz[0], xyz[1], xyz[2]}, 1e-9);
        lchSpace.FromXYZ(xyz.data(), v);
        lchSpace.ToXYZ(v, back);
        expectNear3(back, {xyz[0], xyz[1], xyz[2]}, 1e-9);
        yxySpace.FromXYZ(xyz.data(), v);
        yxySpace.ToXYZ(v, back);
        expectNear3(back, {xyz[0], xyz[1], xyz[2]}, 1e-9);
        xyzSpace.FromXYZ(xyz.data(), v);
        xyzSpace.ToXYZ(v, back);
        // XYZ to XYZ is a plain copy, so no rounding is tolerated.
        expectNear3(back, {xyz[0], xyz[1], xyz[2]}, 0.0);
    }
    // Lab and LCh directly, also through the quadrant rules and in place.
    const std::vector<std::array<double, 3>> labs = {
        {50, 10, 20}, {50, -10, 20}, {50, -10, -20}, {50, 10, -20}, {70, 0, 30}, {30, 0, -30}, {60, 25, 0}};
    // There is a color in each quadrant and some on the axes. For example a = -10, b = 20 becomes
    // chroma 22.36 and hue 116.57, and the way back must restore the negative a.
    for (const auto& l : labs) {
        double v[3] = {l[0], l[1], l[2]};
        // Input and output are the same array, so both a and b have to be read before either is
        // overwritten.
        LabToLCh(v, v);
        LChToLab(v, v);
        expectNear3(v, {l[0], l[1], l[2]}, 1e-9);
        cColorSpaceLabtoLch().SameFamilyStep(l.data(), v);
        cColorSpaceLchtoLab().SameFamilyStep(v, v);
        expectNear3(v, {l[0], l[1], l[2]}, 1e-9);
    }
    // RIMM: the published inverse is the inverse to four decimals.
    const cColorSpaceLinearRIMM rimm;
    const double rgb[3] = {0.2, 0.5, 0.8};
    double xyz[3];
    double back[3];
    rimm.ToXYZ(rgb, xyz);
    rimm.FromXYZ(xyz, back);
    expectNear3(back, {0.2, 0.5, 0.8}, 2e-4);
    // Lux keeps its luminance.
    const cColorSpaceLux lux;
    const double y[1] = {0.25};
    lux.ToXYZ(y, xyz);
    // Lux has a single channel, so one element is enough for the result.
    double luminance[1];
    lux.FromXYZ(xyz, luminance);
    EXPECT_EQ(luminance[0], 0.25);
}

TEST(ColorimetricSpace, LabReferenceValues) {
    const cColorSpaceLab lab(described(kSpaceLab));
    double out[3];
    const double white[3] = {0.96422, 1.0, 0.82521};
    // Each ratio to the white is 1, so L = 116 * 1 - 16 = 100 and the differences behind a and b
    // vanish.
    lab.FromXYZ(white, out);
    expectNear3(out, {100, 0, 0}, 1e-12);
    const double black[3] = {0, 0, 0};
    // The linear part of the curve gives 16 / 116 at zero, which makes L exactly 0 and not -16.
    lab.FromXYZ(black, out);
    expectNear3(out, {0, 0, 0}, 1e-12);

    // sRGB white read against D50 without adaptation.
    double xyz[3];
    const double rgbWhite[3] = {255, 255, 255};
    cColorSpaceSRGB().ToXYZ(rgbWhite, xyz);
    expectNear3(xyz, {0.9505, 1.0, 1.089}, 1e-12);
    // Y is 1, so L stays 100. Z / Zn = 1.089 / 0.82521 = 1.3197 has the cube root 1.0969, and b =
    // 200 * (1 - 1.0969) is about -19.37.
    lab.FromXYZ(xyz, out);
    expectNear3(out, {100.0, -2.3829, -19.3737}, 5e-5);

    // Negative XYZ stay negative in Lab, and LCh clamps them to 0.
    const double darkGreen[3] = {0, -50, 0};
    // With L = 0 the Y term is 16 / 116 = 0.138, and a = -50 lowers the X term by 0.1 to 0.038.
    // That is below the value for black, so X turns negative.
    lab.ToXYZ(darkGreen, xyz);
    EXPECT_LT(xyz[0], 0.0);
    // Chroma 50 at hue 180 is the same color as the Lab value above, so only the clamp explains
    // the different X.
    const double darkGreenLch[3] = {0, 50, 180};
    cColorSpaceLch(described(kSpaceLch)).ToXYZ(darkGreenLch, xyz);
    EXPECT_EQ(xyz[0], 0.0);
}

TEST(ColorimetricSpace, LChToLabHueRules) {
    double lab[3];
    const double at90[3] = {50, 10, 90};
    LChToLab(at90, lab);
    // The comparison is exact: at 90 and 270 degrees a must be a true 0, which a computed cosine
    // would miss by a rounding error.
    EXPECT_EQ(lab[1], 0.0);
    EXPECT_EQ(lab[2], 10.0);
    const double at270[3] = {50, 10, 270};
    LChToLab(at270, lab);
    EXPECT_EQ(lab[1], 0.0);
    EXPECT_EQ(lab[2], -10.0);
    // Outside 0..360 the signs stay as tan gives them.
    const double at400[3] = {50, 10, 400};
    LChToLab(at400, lab);
    const double t = std::tan(400.0 / kRadiansToDegrees);
    // Chroma divided by sqrt(tan^2 + 1) is never negative for a positive chroma, so the quadrant
    // has to be applied separately. Hue 400 equals 40 degrees, where both signs are positive: 10 *
    // cos 40 = 7.66 and 10 * sin 40 = 6.43.
    EXPECT_NEAR(lab[1], 10.0 / std::sqrt(t * t + 1.0), 1e-12);
    EXPECT_NEAR(lab[1], 7.66, 0.005);
    EXPECT_NEAR(lab[2], 6.43, 0.005);
    const double negative[3] = {50, -1, -1};
    double lch[3];
    LabToLCh(negative, lch);
    // Both a and b are negative, so the 45 degrees of their ratio move to the third quadrant: 180
    // + 45 = 225.
    EXPECT_NEAR(lch[2], 225.0, 1e-12);
    EXPECT_NEAR(lch[1], std::sqrt(2.0), 1e-12);
}

// The XYZ whose linear sRGB is rgb: the exact inverse of the standard's XYZ-to-RGB matrix.
std::array<double, 3> xyzOfLinearRGB(const std::array<double, 3>& rgb) {
    const double m[3][3] = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Stepping the indices cyclically builds the sign of each cofactor into the order of
            // its products, and swapping r and c transposes the result, so no separate sign table
            // is needed.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
    std::array<double, 3> xyz{};
    for (int r = 0; r < 3; ++r) xyz[r] = inv[r][0] * rgb[0] + inv[r][1] * rgb[1] + inv[r][2] * rgb[2];
    return xyz;
}

TEST(ColorimetricSpace, SRGBClipsBeforeTheTransferFunction) {
    const cColorSpaceSRGB srgb;
    double rgb[3];
    // Each channel takes a different path: 1.2 is clipped to 1 and gives 255, 0.5 goes through the
    // power curve to about 187.5, and 0.003 lies on the linear segment and gives about 9.88.
    srgb.FromXYZ(xyzOfLinearRGB({1.2, 0.5, 0.003}).data(), rgb);
    EXPECT_NEAR(rgb[0], 255.0, 1e-9);
    EXPECT_NEAR(rgb[1], (1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055) * 255.0, 1e-9);
    EXPECT_NEAR(rgb[2], 0.003 * 12.92 * 255.0, 1e-9);
    // The three rows of the matrix have positive sums, so equal negative XYZ make each linear
    // channel negative, and clipping brings them to exactly 0.
    const double below[3] = {-0.1, -0.1, -0.1};
    srgb.FromXYZ(below, rgb);
    expectNear3(rgb, {0, 0, 0}, 0.0);

    // Linear sRGB and sRGB go back to their 0..255 values up to the rounding of the four-decimal
    // matrices.
    const double values[3] = {12.0, 128.0, 250.0};
    double xyz[3];
    cColorSpaceLinearSRGB().ToXYZ(values, xyz);
    cColorSpaceLinearSRGB().FromXYZ(xyz, rgb);
    expectNear3(rgb, {12.0, 128.0, 250.0}, 0.2);
    srgb.ToXYZ(values, xyz);
    srgb.FromXYZ(xyz, rgb);
    expectNear3(rgb, {12.0, 128.0, 250.0}, 0.2);
    // Linear sRGB does not clip.
    cColorSpaceLinearSRGB().FromXYZ(xyzOfLinearRGB({1.5, -0.25, 0.5}).data(), rgb);
    expectNear3(rgb, {1.5 * 255, -0.25 * 255, 0.5 * 255}, 1e-9);
}

TEST(ColorimetricSpace, YxyAndLuxEdges) {
    const cColorSpaceYxy yxy(described(kSpaceYxy));
    // The order is Y, x, y, so the last value is the divisor. With y = 0 the result is defined as
    // black, and the 9s in out show that it is really written.
    const double flat[3] = {0.5, 0.3, 0.0};
    double out[3] = {9, 9, 9};
    yxy.ToXYZ(flat, out);
    expectNear3(out, {0, 0, 0}, 0.0);
    const double zero[3] = {0, 0, 0};
    yxy.FromXYZ(zero, out);
    const double sum = 0.96422 + 1.0 + 0.82521;
    // Black has no chromaticity of its own, so it takes that of the white: x = 0.3457 and y =
    // 0.3585 for D50.
    expectNear3(out, {0, 0.96422 / sum, 1.0 / sum}, 1e-15);
    // In and out may be the same array.
    double inPlace[3] = {0.2, 0.3, 0.4};
    yxy.FromXYZ(inPlace, inPlace);
    yxy.ToXYZ(inPlace, inPlace);
    expectNear3(inPlace, {0.2, 0.3, 0.4}, 1e-12);

    ColorSpaceStruct zeroWhite = described(kSpaceYxy);
    // When the white sums to 0 as well, the last fallback is x = y = 1/3.
    zeroWhite.mWhiteX = zeroWhite.mWhiteY = zeroWhite.mWhiteZ = 0.0;
    cColorSpaceYxy(zeroWhite).FromXYZ(zero, out);
    expectNear3(out, {0, 1.0 / 3.0, 1.0 / 3.0}, 0.0);

    const double xyz[3] = {0.2, 0.5, 0.9};
    double y[1];
    cColorSpaceLux().FromXYZ(xyz, y);
    EXPECT_EQ(y[0], 0.5);
}

ColorSpaceStruct spectral(double start, double end, double step) {
    ColorSpaceStruct d = described(kSpaceSpectral);
    d.SetSpectralRange(start, end, step);
    return d;
}

TEST(ColorimetricSpace, DensityOfReferenceAndHalvedSpectra) {
    const ColorSpaceStruct source = spectral(380, 780, 10);
    const cColorSpaceDensity density(described(kSpaceDensity), source);
    ASSERT_EQ(density.sampleCount(), 41);
    std::vector<double> ones(41, 1.0);
    std::vector<double> halves(41, 0.5);
    double d[4];
    // Exactly 0 is expected although the weights only sum to nearly 1. This works because the
    // logarithm is taken per sample before weighting, and log10(1) is 0.
    density.SameFamilyStep(ones.data(), d);
    for (double v : d) EXPECT_EQ(v, 0.0);
    density.SameFamilyStep(halves.data(), d);
    for (int c = 0; c < 4; ++c) {
        double weightSum = 0.0;
        for (double w : density.weights(c)) weightSum += w;
        EXPECT_NEAR(weightSum, 1.0, 2e-4) << c;
        // Each sample contributes log10(2) = 0.30103 times its weight, so the tables' small
        // deviation from a sum of 1 shows up in the density and has to be included here.
        EXPECT_NEAR(d[c], std::log10(2.0) * weightSum, 1e-12) << c;
    }
    // In place, the four densities replace the spectrum's first values.
    density.SameFamilyStep(halves.data(), halves.data());
    for (int c = 0; c < 4; ++c) EXPECT_EQ(halves[c], d[c]);
    // The red table peaks at 600 nm.
    EXPECT_EQ(density.weights(0)[22], 0.3196);

    // Relative to an illuminant: a spectrum equal to it has no density.
    ColorSpaceStruct lit = described(kSpaceDensity);
    cIlluminantDescription a;
    a.SetIlluminant(kIlluminantA, 0);
    lit.SetIlluminantDescription(a);
    const ColorSpaceStruct fine = spectral(400, 700, 5);
    const cColorSpaceDensity relative(lit, fine);
    std::vector<double> spd(relative.sampleCount());
    // The spectrum is sampled from the same illuminant at the same 61 wavelengths, 400 to 700 in
    // steps of 5, so each ratio is 1 up to rounding.
    a.SampleSpline(spd.data(), 400, 5, relative.sampleCount());
    relative.SameFamilyStep(spd.data(), d);
    for (double v : d) EXPECT_NEAR(v, 0.0, 1e-12);
}

}  // namespace
}  // namespace mv::engine

/*
 * Checks the mapping between LCh hue and a harmony wheel, and the colour harmonies built on it.
 * Twelve uneven hue bands correspond to twelve wheel sectors of 30 degrees, with one polynomial
 * per band in each direction. A harmony takes a hue to the wheel, turns it there and brings it
 * back, so the expected hues follow from the band edges. Lightness and chroma must pass through
 * the hue harmonies unchanged.
 */
#include "engine/harmony/Harmony.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mv::engine {
namespace {

// The checks inside use EXPECT because a gtest ASSERT returns without a value and would not
// compile in a function returning double.
double wheelOf(double hue) {
    double L, C, w;
    LChToHarmonyWheel(40, 30, hue, L, C, w);
    EXPECT_EQ(L, 40);
    EXPECT_EQ(C, 30);
    return w;
}

double hueOf(double wheel) {
    double L, C, h;
    HarmonyWheelToLCh(40, 30, wheel, L, C, h);
    EXPECT_EQ(L, 40);
    EXPECT_EQ(C, 30);
    return h;
}

TEST(Harmony, AnglesWrapIntoOneTurn) {
    // Results lie from 0 up to but not including 360. At 1e300 subtracting single turns would
    // change nothing, so only a true remainder gives the answer.
    const std::pair<double, double> cases[] = {{-20, 340}, {380, 20}, {720.5, 0.5}, {0, 0},
                                               {360, 0},   {-0.25, 359.75}, {-360, 0}, {1e300, std::fmod(1e300, 360.0)}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(WrapHarmonyAngle(in), out) << in;
}

TEST(Harmony, BandEdgesMapOntoTheWheel) {
    // Position i in the list belongs at wheel angle 30 * i. Hue 0 comes last because the wheel
    // starts at hue 25, which leaves hues 0 to 25 for the sector from 330.
    const double hues[] = {25, 40, 50, 70, 90, 120, 150, 190, 245, 285, 320, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(wheelOf(hues[i]), i * 30.0, 1e-9) << hues[i];
        EXPECT_NEAR(hueOf(i * 30.0), hues[i], 1e-9) << i * 30;
    }
    // Exact equality holds at a band start, where the distance into the band is zero and only the
    // base remains. An edge belongs to the band it opens: hue 25 gives 0, not the 360 or so at the
    // end of the last band.
    EXPECT_EQ(wheelOf(25), 0.0);
    EXPECT_EQ(wheelOf(90), 120.0);
    EXPECT_EQ(wheelOf(0), 330.0);
    EXPECT_EQ(wheelOf(-10), wheelOf(350));
    EXPECT_EQ(wheelOf(370), wheelOf(10));
    EXPECT_EQ(hueOf(0), 25.0);
    EXPECT_EQ(hueOf(330), 0.0);
    EXPECT_EQ(hueOf(120), 90.0);
    // Just below hue 25 the wheel is just below a full turn.
    EXPECT_GT(wheelOf(24.999), 359.9);
    // The rounded coefficients do not end exactly on a full turn: at 25 the last band adds about
    // 23.494 + 4.714 + 1.792 to 330. The bound therefore leaves room on both sides of 360.
    EXPECT_LT(wheelOf(24.999), 360.1);
}

TEST(Harmony, WheelAndHueAreNearlyInverse) {
    // The two directions are separate polynomials that agree at the band edges but not between
    // them. Hue 60 goes to wheel 76.442, which comes back as 60.215.
    EXPECT_NEAR(hueOf(wheelOf(60)), 60.215, 5e-4);
    EXPECT_EQ(hueOf(wheelOf(90)), 90.0);
    for (double hue = 0; hue < 360; hue += 0.5) EXPECT_NEAR(hueOf(wheelOf(hue)), hue, 0.22) << hue;
}

// The published wheel, coefficient by coefficient: {band start, band end, base, a1 ... a9}.
struct PublishedBand {
    // Powers are taken of the distance from start; end only serves to place the test points.
    double start, end, base;
    // a[k] multiplies the distance to the power k + 1, so a[0] is a1 and a[8] is a9.
    double a[9];
};

constexpr PublishedBand kPublishedHueToWheel[] = {
    {25, 40, 0, {1.5319, 0.033583, -0.00015846, -5.2253e-14, 8.2323e-15, -7.9888e-16, 4.666e-17, -1.504e-18, 2.0549e-20}},
    {40, 50, 30, {2.4324, 0.20582, -0.014906, -4.3729e-12, 9.251e-13, -1.2386e-13, 1.019e-14, -4.6992e-16, 9.296e-18}},
    {50, 70, 60, {2.0769, -0.057692, 0.0014423, -6.4904e-14, 9.2375e-15, -7.8612e-16, 3.9452e-17, -1.076e-18, 1.2291e-20}},
    {70, 90, 90, {1.5, 0.014189, -0.00070946, 1.5745e-14, -2.5227e-15, 2.3078e-16, -1.2055e-17, 3.3454e-19, -3.8255e-21}},
    {90, 120, 120, {1.2162, -0.014414, 0.00024024, -3.5791e-15, 4.5454e-16, -2.9941e-17, 1.0898e-18, -2.0826e-20, 1.6339e-22}},
    {120, 150, 150, {1.0, 0.0045662, -0.00015221, -2.6609e-15, 3.9026e-16, -2.7184e-17, 1.0151e-18, -1.9611e-20, 1.5423e-22}},
    {150, 190, 180, {0.86301, -0.0028225, -7.1746e-08, -7.7562e-15, 5.0726e-16, -2.0175e-17, 4.7761e-19, -6.179e-21, 3.3598e-23}},
    {190, 245, 210, {0.63687, -0.0049864, 6.0441e-05, 2.1721e-15, -1.0894e-16, 3.2598e-18, -5.7408e-20, 5.4842e-22, -2.1901e-24}},
    {245, 285, 240, {0.63687, 0.0043768, -3.8713e-05, -9.384e-15, 5.7061e-16, -2.127e-17, 4.7504e-19, -5.8295e-21, 3.0205e-23}},
    {285, 320, 270, {0.80119, 0.0047962, -9.1357e-05, -2.169e-14, 1.5229e-15, -6.4669e-17, 1.6304e-18, -2.2431e-20, 1.2958e-22}},
    {320, 360, 300, {0.80119, -0.0073033, 0.00015059, -1.0393e-14, 6.8368e-16, -2.7248e-17, 6.4281e-19, -8.2439e-21, 4.4247e-23}},
    {0, 25, 330, {0.93976, 0.0075427, 0.00011468, -7.6996e-14, 7.8091e-15, -4.8103e-16, 1.765e-17, -3.5433e-19, 2.9927e-21}},
};

// Row i covers the same arc as row i of the table above, with start and base exchanged: hue 40
// with base 30 there, wheel 30 with base 40 here.
constexpr PublishedBand kPublishedWheelToHue[] = {
    {0, 30, 25, {0.625, -0.005, 2.7778e-05, -9.239e-16, 1.0682e-16, -6.6509e-18, 2.3165e-19, -4.2572e-21, 3.2198e-23}},
    {30, 60, 40, {0.4, -0.0081481, 0.00019753, -9.0556e-16, 1.141e-16, -7.3575e-18, 2.6304e-19, -4.9613e-21, 3.8572e-23}},
    {60, 90, 50, {0.44444, 0.014815, -0.00024691, -8.8596e-16, 1.3387e-16, -9.3424e-18, 3.4908e-19, -6.7687e-21, 5.3632e-23}},
    {90, 120, 70, {0.66667, -0.0044444, 0.00014815, -3.244e-15, 3.2544e-16, -1.8798e-17, 6.2529e-19, -1.1141e-20, 8.2427e-23}},
    {120, 150, 90, {0.8, 0.013333, -0.00022222, -2.9897e-15, 2.974e-16, -1.7087e-17, 5.689e-19, -1.0203e-20, 7.6313e-23}},
    {150, 180, 120, {1.0, -0.0047619, 0.00015873, -5.012e-15, 5.8457e-16, -3.6877e-17, 1.3048e-18, -2.4391e-20, 1.8777e-22}},
    {180, 210, 150, {1.1429, 0.0056809, 2.2278e-05, -5.0697e-15, 5.9596e-16, -3.8284e-17, 1.3854e-18, -2.6545e-20, 2.0963e-22}},
    {210, 240, 190, {1.5439, 0.028947, -0.00064327, -9.3527e-15, 9.7663e-16, -5.7875e-17, 1.9671e-18, -3.5762e-20, 2.6976e-22}},
    {240, 270, 245, {1.5439, -0.011072, 0.00013515, -1.4432e-15, 3.379e-16, -2.714e-17, 1.0942e-18, -2.224e-20, 1.8158e-22}},
    {270, 300, 285, {1.2444, -0.0077778, 0.00017284, 1.0586e-15, 1.4999e-16, -1.8169e-17, 8.284e-19, -1.7801e-20, 1.4979e-22}},
    {300, 330, 320, {1.2444, 0.016182, -0.00044065, -2.6106e-15, 6.1441e-16, -4.9415e-17, 1.9941e-18, -4.0571e-20, 3.3159e-22}},
    {330, 360, 0, {1.0481, -0.0083333, 3.9113e-05, -1.3238e-15, 1.1235e-16, -5.7575e-18, 1.7549e-19, -2.9294e-21, 2.0617e-23}},
};

// The published polynomial in its published order: a9 t^9 down to a3 t^3, then a2 t^2, a1 t,
// the base.
double published(const PublishedBand& band, double x) {
    const double t = x - band.start;
    double sum = 0.0;
    // The order of the additions matters, since the results are compared bit for bit. A Horner
    // scheme would round differently and fail the exact comparison.
    for (int power = 9; power >= 3; --power) sum += band.a[power - 1] * std::pow(t, power);
    sum += band.a[1] * t * t;
    sum += band.a[0] * t;
    return sum + band.base;
}

// Exactly the published values at four places in every band, the last near its end, where the
// highest powers weigh most: any transposed digit of any coefficient changes one of them.
TEST(Harmony, BothMappingsFollowThePublishedCoefficientsExactly) {
    // The braced list needs elements of one type, which works because both tables have twelve rows
    // and both helpers share a signature.
    for (const auto& [bands, map] : {std::pair{&kPublishedHueToWheel, &wheelOf}, std::pair{&kPublishedWheelToHue, &hueOf}})
        for (const PublishedBand& band : *bands)
            for (double share : {0.5, 0.9, 0.99, 0.999999}) {
                // Half of the band from 25 to 40 gives hue 32.5. The largest share stays just
                // below the end, which already belongs to the next band.
                const double x = band.start + (band.end - band.start) * share;
                EXPECT_EQ(map(x), published(band, x)) << (bands == &kPublishedHueToWheel ? "hue " : "wheel ") << x;
            }
}

TEST(Harmony, NotANumberGivesHueZero) {
    // Neither input falls in a band, yet the caller must get a definite hue and not NaN.
    EXPECT_EQ(hueOf(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(hueOf(std::numeric_limits<double>::infinity()), 0.0);
}

TEST(Harmony, HueHarmoniesTurnOnTheWheel) {
    struct Case {
        const char* name;
        void (*harmony)(const double*, double*, double*);
        double hue;
        double firstHue;
        double secondHue;
    };
    // Hue 90 sits at wheel 120, so 30 back and 30 forward give wheel 90 and 150, hues 70 and 120.
    // Far neighbours turn by 150 and triads by 120; the first result is the backward turn.
    const Case cases[] = {
        {"near neighbour", NearNeighborHarmony, 90, 70, 120},
        {"near neighbour across 0", NearNeighborHarmony, 25, 0, 40},       // wheel 0 - 30 wraps to 330
        {"far neighbour", FarNeighborHarmony, 90, 0, 285},                  // wheel 330 and 270
        {"triadic", TriadicHarmony, 90, 25, 245},                           // wheel 0 and 240
        {"triadic from 0", TriadicHarmony, 0, 190, 70},                     // wheel 210 and 90
        {"hue 360 is hue 0", TriadicHarmony, 360, 190, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double in[3] = {45, 12, c.hue};
        double first[3], second[3];
        c.harmony(in, first, second);
        EXPECT_EQ(first[0], 45);
        EXPECT_EQ(first[1], 12);
        EXPECT_EQ(second[0], 45);
        EXPECT_EQ(second[1], 12);
        EXPECT_NEAR(first[2], c.firstHue, 1e-9);
        EXPECT_NEAR(second[2], c.secondHue, 1e-9);
    }
}

TEST(Harmony, ComplementTurnsHalfTheWheel) {
    // Hue -40 wraps to 320, which is wheel 300; adding 180 gives 480, wrapped to 120, which is hue
    // 90.
    const std::pair<double, double> cases[] = {{90, 320}, {25, 150}, {320, 90}, {-40, 90}, {0, 120}};
    for (const auto& [hue, complement] : cases) {
        const double in[3] = {60, 0, hue};  // a grey still turns its (meaningless) hue
        double out[3];
        ComplementHarmony(in, out);
        EXPECT_EQ(out[0], 60);
        EXPECT_EQ(out[1], 0);
        EXPECT_NEAR(out[2], complement, 1e-9) << hue;
    }
}

TEST(Harmony, MonochromaticMovesLightnessOnly) {
    struct Case {
        double L, first, second;
    };
    // The other two lightnesses lie 33 and 66 away, then are limited to 10 through 90. L 20 goes
    // up to 53 and 86, L 60 goes both ways to 27 and 93 (limited to 90), L 95 goes down to 29 and
    // 62. L 33 already goes both ways and L 67 already goes down twice, and the smaller result
    // comes first.
    const Case cases[] = {{20, 53, 86}, {40, 10, 73}, {60, 27, 90}, {95, 29, 62}, {33, 10, 66},
                          {67, 10, 34}, {0, 33, 66},  {100, 34, 67}};
    for (const Case& c : cases) {
        const double in[3] = {c.L, 25, 200};
        double first[3], second[3];
        MonochromaticHarmony(in, first, second);
        EXPECT_EQ(first[0], c.first) << c.L;
        EXPECT_EQ(second[0], c.second) << c.L;
        EXPECT_EQ(first[1], 25);
        EXPECT_EQ(first[2], 200);
        EXPECT_EQ(second[1], 25);
        EXPECT_EQ(second[2], 200);
    }
}

TEST(Harmony, OutputMayBeTheInput) {
    double colour[3] = {45, 12, 90};
    double second[3];
    // Both results must come from the hue as it was on entry. If the second were computed after
    // the first had overwritten it, hue 70 would turn forward to 90 and not 120.
    NearNeighborHarmony(colour, colour, second);
    EXPECT_NEAR(colour[2], 70, 1e-9);
    EXPECT_NEAR(second[2], 120, 1e-9);
}

}  // namespace
}  // namespace mv::engine

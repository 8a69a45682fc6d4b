#include "engine/harmony/Harmony.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mv::engine {
namespace {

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
    const std::pair<double, double> cases[] = {{-20, 340}, {380, 20}, {720.5, 0.5}, {0, 0},
                                               {360, 0},   {-0.25, 359.75}, {-360, 0}, {1e300, std::fmod(1e300, 360.0)}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(WrapHarmonyAngle(in), out) << in;
}

TEST(Harmony, BandEdgesMapOntoTheWheel) {
    const double hues[] = {25, 40, 50, 70, 90, 120, 150, 190, 245, 285, 320, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(wheelOf(hues[i]), i * 30.0, 1e-9) << hues[i];
        EXPECT_NEAR(hueOf(i * 30.0), hues[i], 1e-9) << i * 30;
    }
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
    EXPECT_LT(wheelOf(24.999), 360.1);
}

TEST(Harmony, WheelAndHueAreNearlyInverse) {
    EXPECT_NEAR(hueOf(wheelOf(60)), 60.215, 5e-4);
    EXPECT_EQ(hueOf(wheelOf(90)), 90.0);
    for (double hue = 0; hue < 360; hue += 0.5) EXPECT_NEAR(hueOf(wheelOf(hue)), hue, 0.22) << hue;
}

TEST(Harmony, NotANumberGivesHueZero) {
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
    NearNeighborHarmony(colour, colour, second);
    EXPECT_NEAR(colour[2], 70, 1e-9);
    EXPECT_NEAR(second[2], 120, 1e-9);
}

}  // namespace
}  // namespace mv::engine

#include "engine/appearance/Ciecam02Model.h"
#include "engine/appearance/Ciecam97sModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace mv::engine {
namespace {

constexpr double kDefaultViewing[6] = {50.0, 300.0, 0.69, 1.0, 1.0, 1.0};
constexpr double kD50[3] = {0.96422, 1.0, 0.82521};

// The worked example of CIE 159:2004, section 9, as its values are kept by the colorspacious
// library's gold values (njsmith/colorspacious, colorspacious/gold_values.py): XYZ 19.31, 23.93,
// 10.14 under the white 98.88, 90.00, 32.03, Yb 18, average surround (F 1, c 0.69, Nc 1) gives at
// LA 200 cd/m2 h 191.0452, J 48.0314, Q 183.1240, s 46.0177, C 38.7789, M 38.7789, and at LA 20
// J 47.6856, C 36.0527, h 185.3445.
TEST(Ciecam02Model, ReproducesTheCieWorkedExample) {
    const double white[3] = {98.88, 90.00, 32.03};
    const double xyz[3] = {19.31, 23.93, 10.14};
    const double viewing[6] = {18.0, 200.0, 0.69, 1.0, 1.0, 1.0};
    const cCIECAM02Model model(viewing, white, true);
    Ciecam02Correlates out;
    model.Forward(xyz, out);
    EXPECT_NEAR(out.J, 48.0314, 1e-3);
    EXPECT_NEAR(out.C, 38.7789, 1e-3);
    EXPECT_NEAR(out.h, 191.0452, 1e-3);
    EXPECT_NEAR(out.Q, 183.1240, 1e-3);
    EXPECT_NEAR(out.M, 38.7789, 1e-3);
    EXPECT_NEAR(out.s, 46.0177, 1e-3);
    double back[3];
    model.Inverse(48.0314, 38.7789, 191.0452, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], xyz[i], 1e-3) << i;

    const double dimmer[6] = {18.0, 20.0, 0.69, 1.0, 1.0, 1.0};
    const cCIECAM02Model dim(dimmer, white, true);
    dim.Forward(xyz, out);
    EXPECT_NEAR(out.J, 47.6856, 1e-3);
    EXPECT_NEAR(out.C, 36.0527, 1e-3);
    EXPECT_NEAR(out.h, 185.3445, 1e-3);
}

// A second published example, from the colour-science library's documentation of XYZ_to_CIECAM02
// (https://colour.readthedocs.io/en/latest/generated/colour.XYZ_to_CIECAM02.html): XYZ 19.01,
// 20.00, 21.78 under the white 95.05, 100.00, 108.88, LA 318.31, Yb 20, average surround gives
// J 41.7310911, C 0.1047077, h 219.0484326, s 2.3603053, Q 195.3713259, M 0.1088421. The colour
// is almost neutral (a and b of about 1e-3), so the six-digit matrix that takes CAT02 responses
// to Hunt-Pointer-Estevez space here moves its hue by 0.3 degrees; lightness, brightness and
// chroma agree to 1e-3.
TEST(Ciecam02Model, NearNeutralPublishedExample) {
    const double viewing[6] = {20.0, 318.31, 0.69, 1.0, 1.0, 1.0};
    const double white[3] = {95.05, 100.00, 108.88};
    const cCIECAM02Model model(viewing, white, true);
    const double xyz[3] = {19.01, 20.00, 21.78};
    Ciecam02Correlates out;
    model.Forward(xyz, out);
    EXPECT_NEAR(out.J, 41.7310911, 1e-3);
    EXPECT_NEAR(out.C, 0.1047077, 1e-3);
    EXPECT_NEAR(out.h, 219.0484326, 0.5);
    EXPECT_NEAR(out.s, 2.3603053, 1e-2);
    EXPECT_NEAR(out.Q, 195.3713259, 1e-3);
    EXPECT_NEAR(out.M, 0.1088421, 1e-3);
    double back[3];
    model.Inverse(41.7310911, 0.1047077, 219.0484326, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], xyz[i], 1e-3) << i;
}

TEST(Ciecam02Model, DefaultConditionsRoundTripAndScaleRule) {
    const cCIECAM02Model relative(kDefaultViewing, kD50, false);
    Ciecam02Correlates white;
    relative.Forward(kD50, white);
    EXPECT_NEAR(white.J, 100.0, 1e-9);
    EXPECT_NEAR(white.C, 0.0, 0.5);

    const double grey[3] = {0.5, 0.5, 0.5};
    Ciecam02Correlates out;
    relative.Forward(grey, out);
    EXPECT_LT(out.J, 100.0);
    double back[3];
    relative.Inverse(out.J, out.C, out.h, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], 0.5, 1e-5) << i;

    // The same conditions on the 0..100 scale give identical correlates for inputs 100 times larger.
    const double white100[3] = {96.422, 100.0, 82.521};
    const cCIECAM02Model absolute(kDefaultViewing, white100, true);
    const double grey100[3] = {50, 50, 50};
    Ciecam02Correlates big;
    absolute.Forward(grey100, big);
    EXPECT_NEAR(big.J, out.J, 1e-9);
    EXPECT_NEAR(big.C, out.C, 1e-9);
    EXPECT_NEAR(big.h, out.h, 1e-9);
    EXPECT_NEAR(big.Q, out.Q, 1e-9);

    // Chromatic colours round-trip within the rounding of the six-digit inverse constants.
    for (const auto& c : {std::array<double, 3>{0.2, 0.1, 0.05}, std::array<double, 3>{0.1, 0.3, 0.1},
                          std::array<double, 3>{0.15, 0.1, 0.6}, std::array<double, 3>{0.7, 0.6, 0.2}}) {
        relative.Forward(c.data(), out);
        relative.Inverse(out.J, out.C, out.h, back);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 2e-5) << c[0] << " " << i;
        // The other correlates name the same chroma.
        EXPECT_NEAR(relative.CFromM(out.M), out.C, 1e-9);
        EXPECT_NEAR(relative.CFromS(out.J, out.s), out.C, 1e-9);
        EXPECT_NEAR(relative.JFromQ(out.Q), out.J, 1e-9);
    }
}

TEST(Ciecam02Model, NegativeInputsBlackAndNegativeLightness) {
    const cCIECAM02Model model(kDefaultViewing, kD50, false);
    Ciecam02Correlates clamped, zeroed;
    const double negative[3] = {-0.1, 0.2, 0.1}, zero[3] = {0.0, 0.2, 0.1};
    model.Forward(negative, clamped);
    model.Forward(zero, zeroed);
    EXPECT_EQ(clamped.J, zeroed.J);
    EXPECT_EQ(clamped.C, zeroed.C);
    EXPECT_EQ(clamped.h, zeroed.h);

    Ciecam02Correlates black;
    const double none[3] = {0, 0, 0};
    model.Forward(none, black);
    EXPECT_NEAR(black.J, 0.0, 1e-9);
    EXPECT_NEAR(black.s, 0.0, 1e-3);  // never 0 / 0

    for (double C : {0.0, 30.0}) {
        for (double J : {0.0, -5.0}) {
            double xyz[3] = {9, 9, 9};
            model.Inverse(J, C, 120.0, xyz);
            for (double v : xyz) EXPECT_NEAR(v, 0.0, 1e-15) << "J " << J << " C " << C;
        }
    }
}

TEST(Ciecam97sModel, EccentricityAndRoundTrip) {
    EXPECT_NEAR(cCIECAM97sModel::Eccentricity(20.14), 0.8, 1e-12);
    EXPECT_NEAR(cCIECAM97sModel::Eccentricity(0.0), 0.856, 1e-12);
    EXPECT_NEAR(cCIECAM97sModel::Eccentricity(359.9), 0.856, 1e-3);
    EXPECT_NEAR(cCIECAM97sModel::Eccentricity(90.0), 0.7, 1e-12);

    const cCIECAM97sModel model(kDefaultViewing, kD50);
    for (const auto& c : {std::array<double, 3>{0.5, 0.5, 0.5}, std::array<double, 3>{0.2, 0.1, 0.05},
                          std::array<double, 3>{0.1, 0.3, 0.1}, std::array<double, 3>{0.15, 0.1, 0.6},
                          std::array<double, 3>{0.7, 0.6, 0.2}, std::array<double, 3>{0.96422, 1.0, 0.82521}}) {
        double jch[3], back[3];
        model.Forward(c.data(), jch);
        model.Inverse(jch, back);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 1e-4) << c[0] << " " << i << " J " << jch[0];
    }
}

}  // namespace
}  // namespace mv::engine

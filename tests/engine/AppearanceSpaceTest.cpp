/*
 * Checks the CIECAM02 and CIECAM97s colour spaces, first on their own and then as steps of a
 * cColorTranslate chain. The first group of tests converts XYZ to correlates and back directly,
 * with the model class, a sibling space or the starting colour as reference. The second group puts
 * the same types behind Lab, XYZ or sRGB and compares with the direct conversion, the input or the
 * expected white. Forward results are mostly held to tight tolerances, while results that have
 * passed through an inverse get looser ones.
 */
#include "engine/appearance/ColorSpaceCIECAM02.h"
#include "engine/appearance/ColorSpaceCIECAM97s.h"
#include "engine/space/CielabFunctions.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/translation/ColorTranslate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace mv::engine {
namespace {

// Everything but the type keeps its default, so a test that needs another luminance or white
// changes the returned description before it builds a space from it.
ColorSpaceStruct appearance(int type) {
    ColorSpaceStruct d;
    d.SetType(type);
    return d;
}

// The model runs once and its correlates c are the reference for all twelve types, which differ
// only in the correlates they pick and in whether hue is kept as an angle or folded into two axes.
TEST(CIECAM02Space, VariantsExposeTheirCorrelatesAndInvertToOneColour) {
    const double xyz[3] = {0.3, 0.25, 0.1};
    double jch[3];
    MakeCIECAM02Space(appearance(10))->FromXYZ(xyz, jch);
    const double d50[3] = {0.96422, 1.0, 0.82521};
    const cCIECAM02Model model(appearance(10).mViewingConditions.data(), d50, false);
    Ciecam02Correlates c;
    model.Forward(xyz, c);
    // The types follow a pattern: 10, plus 6 for Q instead of J, plus 3 for the rectangular form,
    // plus 0, 1 or 2 for C, M or s. Type 20 is 10 + 6 + 3 + 1, so Q with M in rectangular form.
    struct Expected { int type; double v0, v1; bool rectangular; };
    for (const Expected e : {Expected{10, c.J, c.C, false}, Expected{11, c.J, c.M, false},
                             Expected{12, c.J, c.s, false}, Expected{13, c.J, c.C, true},
                             Expected{14, c.J, c.M, true}, Expected{15, c.J, c.s, true},
                             Expected{16, c.Q, c.C, false}, Expected{17, c.Q, c.M, false},
                             Expected{18, c.Q, c.s, false}, Expected{19, c.Q, c.C, true},
                             Expected{20, c.Q, c.M, true}, Expected{21, c.Q, c.s, true}}) {
        const std::unique_ptr<cColorSpace> space = MakeCIECAM02Space(appearance(e.type));
        ASSERT_NE(space, nullptr) << e.type;
        double out[3];
        space->FromXYZ(xyz, out);
        EXPECT_NEAR(out[0], e.v0, 1e-12) << e.type;
        if (e.rectangular) {
            // The model's hue is in degrees, and 57.29577951308232 is 180 / pi, so the division
            // gives the radians that std::cos and std::sin take.
            EXPECT_NEAR(out[1], e.v1 * std::cos(c.h / 57.29577951308232), 1e-9) << e.type;
            EXPECT_NEAR(out[2], e.v1 * std::sin(c.h / 57.29577951308232), 1e-9) << e.type;
        } else {
            EXPECT_NEAR(out[1], e.v1, 1e-12) << e.type;
            EXPECT_NEAR(out[2], c.h, 1e-12) << e.type;
        }
        double back[3];
        space->ToXYZ(out, back);
        double reference[3];
        // Each variant has to return to the same XYZ as the JCh space within 1e-9, while the
        // starting XYZ is only reached within 2e-5, because the inverse does not undo the forward
        // model to the last digit.
        MakeCIECAM02Space(appearance(10))->ToXYZ(jch, reference);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], reference[i], 1e-9) << e.type;
            EXPECT_NEAR(back[i], xyz[i], 2e-5) << e.type;
        }
    }
    // The factory answers null for a type outside its family, here the CIECAM97s type, so a caller
    // has to test the pointer.
    EXPECT_EQ(MakeCIECAM02Space(appearance(9)), nullptr);
}

TEST(CIECAM02Space, RectangularFormsAtTheAxes) {
    const auto space = MakeCIECAM02Space(appearance(13));
    for (double h : {90.0, 270.0}) {
        const double jch[3] = {50.0, 30.0, h};
        double jab[3];
        // In doubles the cosine of 90 degrees is about 6e-17, and 30 times that would fail the
        // exact comparison below, so LChToLab has to give a true zero on the axis.
        LChToLab(jch, jab);
        EXPECT_EQ(jab[1], 0.0);
        EXPECT_EQ(jab[2], h == 90.0 ? 30.0 : -30.0);
        double xyz[3], again[3];
        space->ToXYZ(jab, xyz);
        space->FromXYZ(xyz, again);
        EXPECT_NEAR(again[0], 50.0, 1e-4);
        EXPECT_NEAR(again[1], 0.0, 1e-3);
        EXPECT_NEAR(again[2], jab[2], 1e-3);
    }
}

TEST(CIECAM02Space, WhiteOfTheIlluminantDescription) {
    ColorSpaceStruct d = appearance(10);
    cIlluminantDescription d65;
    d65.SetIlluminant(1, 6504.0);
    d.SetIlluminantDescription(d65);
    double white[3];
    d.GetWhite(white);
    // The space is built from the same description that supplied the white, so that white is its
    // adopted white, and its lightness J must be 100.
    const auto space = MakeCIECAM02Space(d);
    double out[3];
    space->FromXYZ(white, out);
    EXPECT_NEAR(out[0], 100.0, 1e-9);
    const auto d50 = MakeCIECAM02Space(appearance(10));
    d50->FromXYZ(white, out);
    EXPECT_GT(std::fabs(out[0] - 100.0) + out[1], 1.0);  // D65 is not neutral under a D50 white
}

TEST(CIECAM02Space, BrightnessModifiedToneCurve) {
    ColorSpaceStruct d = appearance(47);
    d.mViewingConditions[kViewLA] = 31.8;  // factor 1.0: the identity
    const auto identity = MakeCIECAM02Space(d);
    // Type 47 returns its values in the layout of type 13, J with two rectangular axes, so with an
    // identity tone curve the two must agree in all three values.
    ColorSpaceStruct same = appearance(13);
    same.mViewingConditions[kViewLA] = 31.8;
    const auto plainSame = MakeCIECAM02Space(same);
    const double xyz[3] = {0.2, 0.18, 0.3};
    double a[3], b[3];
    identity->FromXYZ(xyz, a);
    plainSame->FromXYZ(xyz, b);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-9);

    d.mViewingConditions[kViewLA] = 80.0;  // factor 0.7: J 35 is shown as 50
    const auto brighter = MakeCIECAM02Space(d);
    // The cast proves that the factory built the tone curve class, and it gives access to the
    // knots.
    const auto reference = dynamic_cast<cColorSpaceCIECAM02_JChab_BrightessModify*>(brighter.get());
    ASSERT_NE(reference, nullptr);
    EXPECT_NEAR(reference->mKnotsL[1], 35.0, 1e-12);
    // The luminance also enters the model itself, so the plain JCh space needs the same 80 for its
    // J to be the value before the tone curve.
    ColorSpaceStruct at80 = appearance(10);
    at80.mViewingConditions[kViewLA] = 80.0;
    const auto jch = MakeCIECAM02Space(at80);
    // A colour of J 35 goes out as J' 50, and J' 50 comes back as J 35.
    const double target[3] = {35.0, 20.0, 140.0};
    double colour[3], out[3];
    jch->ToXYZ(target, colour);
    brighter->FromXYZ(colour, out);
    EXPECT_NEAR(out[0], 50.0, 1e-4);  // through the six-digit constants of the inverse
    double back[3], correlates[3];
    brighter->ToXYZ(out, back);
    jch->FromXYZ(back, correlates);
    EXPECT_NEAR(correlates[0], 35.0, 1e-4);
}

TEST(CIECAM97sSpace, RoundTripsThroughTheStep) {
    const cColorSpaceCIECAM97s space(appearance(9));
    const double xyz[3] = {0.4, 0.35, 0.2};
    double jch[3], back[3];
    space.FromXYZ(xyz, jch);
    space.ToXYZ(jch, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], xyz[i], 1e-4);
    // A zero input must not end in NaN or infinity; isfinite rejects both.
    const double black[3] = {0, 0, 0};
    space.FromXYZ(black, jch);
    for (double v : jch) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace mv::engine

namespace mv::engine {
namespace {

// Both ends are set even when the source fails, and the first non-zero status is returned, so 0
// means that both were accepted.
int setUp(cColorTranslate& t, const ColorSpaceStruct& from, const ColorSpaceStruct& to, int method = 0) {
    t.SetAdaptationMethod(method);
    const int first = t.SetSource(from);
    const int second = t.SetDestination(to);
    return first != 0 ? first : second;
}

TEST(AppearanceTranslation, EveryAppearanceSpaceJoinsTheChainBothWays) {
    const ColorSpaceStruct lab = appearance(kSpaceLab);
    const double in[3] = {62.0, 35.0, -20.0};
    for (int type : {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 47}) {
        cColorTranslate forward, back;
        ASSERT_EQ(setUp(forward, lab, appearance(type)), 0) << type;
        ASSERT_EQ(setUp(back, appearance(type), lab), 0) << type;
        // The two steps meet in XYZ: Lab to XYZ, then XYZ to the correlates.
        EXPECT_EQ(forward.stepCount(), 2) << type;
        double correlates[3], out[3];
        ASSERT_EQ(forward.Translate(in, correlates), 0) << type;
        ASSERT_EQ(back.Translate(correlates, out), 0) << type;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], in[i], type == 9 ? 5e-3 : 2e-3) << type << " " << i;
    }
    // The correlates of the translation are the model's: XYZ of the Lab colour through the JCh step.
    cColorTranslate toJCh;
    ASSERT_EQ(setUp(toJCh, appearance(kSpaceXYZ), appearance(10)), 0);
    const double xyz[3] = {0.3, 0.25, 0.1};
    double viaChain[3], direct[3];
    toJCh.Translate(xyz, viaChain);
    MakeCIECAM02Space(appearance(10))->FromXYZ(xyz, direct);
    // Equality is exact here: the chain must run the same arithmetic as the direct call and add
    // none of its own.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(viaChain[i], direct[i]);
}

TEST(AppearanceTranslation, AdaptedBetweenWhites) {
    // sRGB white (D65) through Bradford into a CIECAM02 space with the default D50 white is white.
    cColorTranslate t;
    // Only X and Z are set, as the Y of the white stays at its default.
    ColorSpaceStruct srgb = appearance(kSpaceSRGB);
    srgb.mWhiteX = 0.95047;
    srgb.mWhiteZ = 1.08883;
    ASSERT_EQ(setUp(t, srgb, appearance(10), 2), 0);
    const double white[3] = {255, 255, 255};
    double jch[3];
    ASSERT_EQ(t.Translate(white, jch), 0);
    // Within the rounding of the standard's four-decimal sRGB matrix.
    EXPECT_NEAR(jch[0], 100.0, 0.5);
    EXPECT_LT(jch[1], 3.0);
}

}  // namespace
}  // namespace mv::engine

/*
 * These tests run colours through the hue-linearised Lab and LCh spaces in three ways: through the
 * space classes from XYZ, through direct steps between related spaces, and through a full
 * translation. Neutral colours must come through unchanged, which gives exact expectations without
 * knowing the hue model. For a saturated colour the routes are compared with each other and with
 * the way back.
 */
#include "engine/linearhue/ColorSpaceLinearHue.h"
#include "engine/linearhue/LinearHueModelCache.h"
#include "engine/space/CielabFunctions.h"
#include "engine/translation/ColorTranslate.h"

#include "EngineDescriptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv::engine {
namespace {

using test::described;

// Both ends are set even when the first fails, and the source's status takes precedence.
int setUp(cColorTranslate& t, const ColorSpaceStruct& from, const ColorSpaceStruct& to) {
    const int first = t.SetSource(from);
    const int second = t.SetDestination(to);
    return first != 0 ? first : second;
}

TEST(LinearHueSpace, WhiteAndNeutralsStayPut) {
    const cColorSpaceLinearHueLab lab(described(kSpaceLinearHueLab), 0);
    const double white[3] = {0.96422, 1.0, 0.82521};
    double out[3], back[3];
    lab.FromXYZ(white, out);
    EXPECT_NEAR(out[0], 100.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    EXPECT_NEAR(out[2], 0.0, 1e-9);
    lab.ToXYZ(out, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], white[i], 1e-9);

    // Scaling the white by 0.2 keeps its proportions, so the colour is neutral and its chroma must
    // be 0.
    const double grey[3] = {0.2 * 0.96422, 0.2, 0.2 * 0.82521};
    const cColorSpaceLinearHueLch lch(described(kSpaceLinearHueLch), 0);
    lch.FromXYZ(grey, out);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    for (int from : {3, 4, 22, 23}) {
        for (int to : {3, 4, 22, 23}) {
            const auto step = MakeLinearHueDirectStep(described(from), to, 0);
            // No step exists from a space to itself or between the two ordinary forms, codes 3 and
            // 4. The pair 22 and 23 does get one.
            if (from == to || (from < 22 && to < 22)) {
                EXPECT_EQ(step, nullptr);
                continue;
            }
            ASSERT_NE(step, nullptr) << from << " " << to;
            const double labGrey[3] = {40, 0, 0}, lchGrey[3] = {40, 0, 0};
            step->SameFamilyStep(from == 3 || from == 23 ? labGrey : lchGrey, out);
            EXPECT_NEAR(out[0], 40.0, 1e-9);
            // The third value is left unchecked because in the LCh forms it is a hue, which has no
            // meaning at zero chroma.
            EXPECT_NEAR(out[1], 0.0, 1e-9) << from << " " << to;
        }
    }
}

TEST(LinearHueSpace, StepsBetweenTheHueLinearisedFormsNeverUseTheModel) {
    const double lab[3] = {50, 30, -40};
    double out[3], expected[3];
    cColorSpaceLHLabtoLHLch().SameFamilyStep(lab, out);
    LabToLCh(lab, expected);
    // Exact equality is the point: a detour through the model and back would agree only to within
    // rounding.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], expected[i]);
    double backToLab[3];
    cColorSpaceLHLchtoLHLab().SameFamilyStep(expected, out);
    LChToLab(expected, backToLab);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], backToLab[i]);
}

TEST(LinearHueSpace, IlluminantWhiteAndOptions) {
    ColorSpaceStruct d = described(kSpaceLinearHueLab);
    cIlluminantDescription d65;
    d65.SetIlluminant(1, 6504.0);
    d.SetIlluminantDescription(d65);
    double white[3];
    // Read after the illuminant is set, so this is the white the space itself must map to L 100
    // with no colour.
    d.GetWhite(white);
    const cColorSpaceLinearHueLab space(d, 0);
    double out[3];
    space.FromXYZ(white, out);
    EXPECT_NEAR(out[0], 100.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    EXPECT_NEAR(out[2], 0.0, 1e-9);

    // Options do not change the model or the results.
    const cColorSpaceLabtoLHLab zero(described(kSpaceLab), 0), seven(described(kSpaceLab), 7);
    const double lab[3] = {45, 20, 35};
    double a[3], b[3];
    zero.SameFamilyStep(lab, a);
    seven.SameFamilyStep(lab, b);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(LinearHueTranslation, DirectAndThroughXYZAgree) {
    cColorTranslate direct, throughXYZ, back;
    ASSERT_EQ(setUp(direct, described(kSpaceLab), described(kSpaceLinearHueLab)), 0);
    EXPECT_EQ(direct.stepCount(), 1);
    ASSERT_EQ(setUp(throughXYZ, described(kSpaceXYZ), described(kSpaceLinearHueLch)), 0);
    EXPECT_EQ(throughXYZ.stepCount(), 2);
    ASSERT_EQ(setUp(back, described(kSpaceLinearHueLch), described(kSpaceLab)), 0);
    EXPECT_EQ(back.stepCount(), 1);

    const double lab[3] = {55, -30, 25};
    double lhLab[3], lhLch[3], xyz[3], again[3];
    ASSERT_EQ(direct.Translate(lab, lhLab), 0);
    const double white[3] = {0.96422, 1.0, 0.82521};
    LabToXYZ(lab, xyz);
    // LabToXYZ is given no white, so its result is scaled here to the XYZ that the translation
    // takes as source.
    for (int i = 0; i < 3; ++i) xyz[i] *= white[i];
    ASSERT_EQ(throughXYZ.Translate(xyz, lhLch), 0);
    double lhLabFromLch[3];
    LChToLab(lhLch, lhLabFromLch);
    // Compared in Lab form, where hues just below 360 and just above 0 are close together.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(lhLabFromLch[i], lhLab[i], 1e-9);
    // Hue moves, lightness and chroma stay (the grids share them up to the chroma inversion).
    double lch[3];
    LabToLCh(lab, lch);
    EXPECT_NEAR(lhLch[0], lch[0], 1e-6);
    // Without this check a translation that changed nothing would pass the rest of the test.
    EXPECT_GT(std::fabs(lhLch[2] - lch[2]), 0.01);
    ASSERT_EQ(back.Translate(lhLch, again), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(again[i], lab[i], 1e-6);
}

}  // namespace
}  // namespace mv::engine

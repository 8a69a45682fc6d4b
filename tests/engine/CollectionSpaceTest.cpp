#include "engine/collection/ColorSpaceCollection.h"
#include "engine/collection/ColorSpaceUVOnOff.h"
#include "engine/space/CielabFunctions.h"
#include "engine/translation/ColorTranslate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace mv::engine {
namespace {

constexpr int kN = 8;  // 400..540 nm at 20 nm

void setRange(ColorSpaceStruct& d) { d.SetSpectralRange(400.0, 540.0, 20.0); }

TEST(LabLabSpace, MatricesTimesTheVectors) {
    ColorSpaceStructLabLab d;
    d.SetType(37);
    setRange(d);
    d.mMatrices[0].fill(6, kN);  // spectrum to six values: all ones
    d.mMatrices[1].zeros(kN, 6);  // six values to a spectrum
    for (int i = 0; i < kN; ++i) d.mMatrices[1].SetItem(i, i % 6, 1.0 + i);
    const cColorSpaceLabLab space(d);
    const std::vector<double> spectrum(kN, 0.5);
    double six[6];
    space.SideStepBackward(spectrum.data(), six);
    for (double v : six) EXPECT_DOUBLE_EQ(v, 0.5 * kN);
    const double values[6] = {1, 2, 3, 4, 5, 6};
    double out[kN];
    space.SideStepForward(values, out);
    for (int i = 0; i < kN; ++i) EXPECT_DOUBLE_EQ(out[i], (1.0 + i) * values[i % 6]);
}

TEST(LabPQRSpace, ReconstructsWhatTheModelExplains) {
    // A picks three basis curves, B reads them back exactly (B A = I); C and D carry one residual
    // direction that is orthogonal to the basis.
    ColorSpaceStructLabPQR d;
    d.SetType(28);
    setRange(d);
    cMatrixDC& A = d.mMatrices[0];
    cMatrixDC& B = d.mMatrices[1];
    cMatrixDC& C = d.mMatrices[2];
    cMatrixDC& D = d.mMatrices[3];
    A.zeros(kN, 3);
    B.zeros(3, kN);
    for (int j = 0; j < 3; ++j) {
        A.SetItem(j, j, 1.0);
        B.SetItem(j, j, 1.0);
    }
    C.zeros(kN, 1);
    D.zeros(1, kN);
    C.SetItem(5, 0, 1.0);
    D.SetItem(0, 5, 1.0);
    ASSERT_EQ(d.GetNumberOfChannels(), 4);
    const cColorSpaceLabPQR space(d);

    const double explained[kN] = {0.2, 0.4, 0.6, 0, 0, 0, 0, 0};
    double values[4];
    space.SideStepBackward(explained, values);
    EXPECT_DOUBLE_EQ(values[0], 0.2);
    EXPECT_DOUBLE_EQ(values[2], 0.6);
    EXPECT_DOUBLE_EQ(values[3], 0.0);  // nothing left over
    double back[kN];
    space.SideStepForward(values, back);
    for (int i = 0; i < kN; ++i) EXPECT_DOUBLE_EQ(back[i], explained[i]);

    const double withResidual[kN] = {0.2, 0.4, 0.6, 0, 0, 0.7, 0, 0};
    space.SideStepBackward(withResidual, values);
    EXPECT_DOUBLE_EQ(values[3], 0.7);
    space.SideStepForward(values, back);
    for (int i = 0; i < kN; ++i) EXPECT_DOUBLE_EQ(back[i], withResidual[i]);
}

TEST(PCASpace, ProjectsOntoTheComponents) {
    ColorSpaceStructPCA d;
    // Two orthonormal components in three values; the inverse is the transpose.
    const double s = 1.0 / std::sqrt(2.0);
    const double forward[6] = {s, 0, s, 0, 0, 1};
    d.mMatrices.mForward = cMatrixDC(3, 2, forward);
    d.mMatrices.mInverse = d.mMatrices.mForward.transposed();
    const cColorSpacePCA space(d);
    const double in[3] = {1.0, 3.0, 5.0};
    double components[2], back[3];
    space.PCAForward(in, components);
    EXPECT_NEAR(components[0], 4.0 * s, 1e-12);
    EXPECT_NEAR(components[1], 5.0, 1e-12);
    space.PCAInverse(components, back);
    EXPECT_NEAR(back[0], 2.0, 1e-12);  // the projection: (1, 3) onto (s, s) gives (2, 2)
    EXPECT_NEAR(back[1], 2.0, 1e-12);
    EXPECT_NEAR(back[2], 5.0, 1e-12);

    // The matrices also take several rows of values at once.
    const double rows[6] = {1.0, 3.0, 5.0, 2.0, 0.0, -1.0};
    const cMatrixDC many = d.mMatrices.ApplyForward(cMatrixDC(2, 3, rows));
    ASSERT_EQ(many.mNumItems, 2);
    ASSERT_EQ(many.mItemSize, 2);
    EXPECT_NEAR(many.mData[2], 2.0 * s, 1e-12);
    EXPECT_NEAR(many.mData[3], -1.0, 1e-12);
    const cMatrixDC projected = d.mMatrices.ApplyInverse(many);
    EXPECT_NEAR(projected.mData[3], 1.0, 1e-12);
    EXPECT_NEAR(projected.mData[4], 1.0, 1e-12);
    EXPECT_NEAR(projected.mData[5], -1.0, 1e-12);
}

ColorSpaceStructUVOnOff uvDescription(int steps) {
    ColorSpaceStructUVOnOff d;
    setRange(d);
    d.UVOnspectStart = 400.0;
    d.UVOnspectEnd = 540.0;
    d.UVOnspectStep = 20.0;
    cIlluminantDescription d50;
    d50.SetD50();
    d.SetIlluminantDescription(d50);
    d.mSecondIlluminant = d50;
    d.mNumberOfCorectionFactorSteps = steps;
    if (steps > 0) {
        d.mCorrectionFactors.assign(static_cast<std::size_t>(steps) * kN, 1.0);
        for (int k = 0; k < steps; ++k) {
            for (int i = 0; i < kN; ++i) d.mCorrectionFactors[static_cast<std::size_t>(k) * kN + i] = 1.0 + k;
        }
        for (int k = 0; k < steps; ++k) d.mCorrectionFactorMinWLReflectance.push_back(0.2 * (k + 1));
    }
    return d;
}

TEST(UVOnOffSpace, EqualIlluminantsGiveTheUVIncludedCurve) {
    const ColorSpaceStructUVOnOff d = uvDescription(1);
    const cColorSpaceUVOnOff space(d);
    EXPECT_NEAR(space.mUVScaleFactor, 1.0, 1e-12);  // equal illuminants over the default curve
    double in[2 * kN], out[kN];
    for (int i = 0; i < kN; ++i) {
        in[i] = 0.3 + 0.01 * i;       // off
        in[kN + i] = 0.35 + 0.02 * i;  // on
    }
    in[kN + 7] = -0.2;  // far below: raised to -1e-5
    space.SideStepForward(in, out);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(out[i], in[kN + i], 1e-12) << i;
    EXPECT_EQ(out[7], -1.0e-5);
}

TEST(UVOnOffSpace, ScaleFactorFromTheWeightingCurve) {
    // Main illuminant flat, UV illuminant rising by 1 per nm (110 at 400 nm).
    std::vector<double> flat(51, 100.0), halfFlat(51, 50.0), rising(51);
    for (int i = 0; i < 51; ++i) rising[i] = 10.0 * i + 10.0;  // 300..800 nm at 10 nm
    ColorSpaceStructUVOnOff d = uvDescription(1);
    d.mIlluminant.SetSpectrum(flat.data(), 300, 800, 10);
    d.mSecondIlluminant.SetSpectrum(rising.data(), 300, 800, 10);

    // Without a curve of its own: the 13 weights from 300 to 420 nm.
    const double weights[13] = {0, 5, 28, 49, 70, 76, 78, 71, 58, 35, 14, 2, 0};
    double main = 0, second = 0;
    for (int i = 0; i < 13; ++i) {
        main += 100.0 * weights[i];
        second += (10.0 * i + 10.0) * weights[i];
    }
    EXPECT_NEAR(cColorSpaceUVOnOff(d).mUVScaleFactor, main / second, 1e-9);

    // A curve of one point at 400 nm.
    d.mWeightStart = d.mWeightEnd = 400.0;
    d.mWeightStep = 10.0;
    d.mWeightCurve = {1.0};
    EXPECT_NEAR(cColorSpaceUVOnOff(d).mUVScaleFactor, 100.0 / 110.0, 1e-9);
    // With the correction flag clear the main illuminant is first brought to a peak of 100.
    d.mCorrection = false;
    d.mIlluminant.SetSpectrum(halfFlat.data(), 300, 800, 10);
    EXPECT_NEAR(cColorSpaceUVOnOff(d).mUVScaleFactor, 100.0 / 110.0, 1e-9);
}

TEST(UVOnOffSpace, CorrectionStepsFollowTheFirstReflectance) {
    const cColorSpaceUVOnOff space(uvDescription(3));  // rows 1, 2, 3 at 0.2, 0.4, 0.6
    double in[2 * kN], out[kN];
    for (int i = 0; i < kN; ++i) {
        in[i] = 0.3;
        in[kN + i] = 0.5;
    }
    struct Case { double first; double factor; };
    for (const Case c : {Case{0.6, 3.0}, Case{0.9, 3.0}, Case{0.2, 1.0}, Case{0.1, 1.0}}) {
        in[0] = c.first;
        space.SideStepForward(in, out);
        // out = off + (on - off) * factor for equal illuminants.
        EXPECT_NEAR(out[3], 0.3 + 0.2 * c.factor, 1e-9) << c.first;
    }
    in[0] = 0.4;
    space.SideStepForward(in, out);
    EXPECT_NEAR(out[3], 0.3 + 0.2 * 2.0, 1e-9);  // a knot of the spline
}

TEST(UVOnOffSpace, ToXYZAddsTheExcitedPartToTheExcludedCurve) {
    const ColorSpaceStructUVOnOff d = uvDescription(1);
    const cColorSpaceUVOnOff space(d);
    double in[2 * kN], xyz[3], same[2 * kN], noUV[3];
    for (int i = 0; i < kN; ++i) {
        in[i] = same[i] = same[kN + i] = 0.4;
        in[kN + i] = 0.6;
    }
    space.ToXYZ(same, noUV);   // nothing excited: the plain curve's XYZ
    space.ToXYZ(in, xyz);
    for (int i = 0; i < 3; ++i) EXPECT_GT(xyz[i], noUV[i]);
    EXPECT_GT(noUV[1], 0.3);
    EXPECT_LT(noUV[1], 0.5);
}

}  // namespace
}  // namespace mv::engine

namespace mv::engine {
namespace {

TEST(CollectionTranslation, SpectraIntoAndOutOfTheFamiliesAndPCA) {
    // LabPQR with the identity basis: a spectral collection becomes model values and back.
    ColorSpaceStruct spectral;
    spectral.SetType(kSpaceSpectral);
    setRange(spectral);
    cIlluminantDescription d50;
    d50.SetD50();
    spectral.SetIlluminantDescription(d50);

    ColorSpaceStructLabPQR pqr;
    pqr.SetType(28);
    setRange(pqr);
    pqr.SetIlluminantDescription(d50);
    pqr.mMatrices[0].zeros(kN, 3);
    pqr.mMatrices[1].zeros(3, kN);
    for (int j = 0; j < 3; ++j) {
        pqr.mMatrices[0].SetItem(j, j, 1.0);
        pqr.mMatrices[1].SetItem(j, j, 1.0);
    }
    pqr.mMatrices[2].zeros(kN, 1);
    pqr.mMatrices[3].zeros(1, kN);
    pqr.mMatrices[2].SetItem(6, 0, 1.0);
    pqr.mMatrices[3].SetItem(0, 6, 1.0);

    cDataCollection curves(0, kN, nullptr), model;
    curves.SetDescription(spectral);
    model.SetDescription(pqr);
    const double curve[kN] = {0.1, 0.2, 0.3, 0, 0, 0, 0.4, 0};
    curves.addItem(curve);
    curves.addItem(curve);
    cColorTranslate t;
    ASSERT_EQ(t.TranslateCollection(curves, model), 0);
    ASSERT_EQ(model.mNumItems, 2);
    ASSERT_EQ(model.mItemSize, 4);
    // The first three model values are XYZ, which the chain hands on as the base type's Lab.
    const double xyz[3] = {0.1 / 0.96422, 0.2, 0.3 / 0.82521};
    double expected[3];
    XYZToLab(xyz, expected);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(model.GetItem(1, i), expected[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(model.GetItem(1, 3), 0.4);

    // LabLab: six values, the first three XYZ handed on as Lab, the other three carried along.
    ColorSpaceStructLabLab labLab;
    labLab.SetType(37);
    setRange(labLab);
    labLab.SetIlluminantDescription(d50);
    labLab.mMatrices[0].zeros(6, kN);
    for (int j = 0; j < 6; ++j) labLab.mMatrices[0].SetItem(j, j, 1.0);
    labLab.mMatrices[1] = labLab.mMatrices[0].transposed();
    cDataCollection six;
    six.SetDescription(labLab);
    cColorTranslate toSix;
    ASSERT_EQ(toSix.TranslateCollection(curves, six), 0);
    ASSERT_EQ(six.mItemSize, 6);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(six.GetItem(0, i), expected[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(six.GetItem(0, 3), 0.0);
    EXPECT_DOUBLE_EQ(six.GetItem(0, 5), 0.0);

    // PCA components of Lab values, taken through the component space.
    ColorSpaceStructPCA pca;
    ColorSpaceStruct lab;
    lab.SetType(kSpaceLab);
    pca.mComponentSpace = std::make_unique<ColorSpaceStruct>(lab);
    const double forward[6] = {1, 0, 0, 1, 0, 0};  // keeps L* and a*
    pca.mMatrices.mForward = cMatrixDC(3, 2, forward);
    pca.mMatrices.mInverse = pca.mMatrices.mForward.transposed();
    cColorTranslate toComponents;
    ASSERT_EQ(toComponents.SetSource(lab), 0);
    ASSERT_EQ(toComponents.SetDestination(pca), 0);
    const double in[3] = {50, -10, -20};
    double components[2] = {0, 0};  // exactly the components: nothing is written past them
    ASSERT_EQ(toComponents.Translate(in, components), 0);
    EXPECT_DOUBLE_EQ(components[0], 50);
    EXPECT_DOUBLE_EQ(components[1], -10);  // not clamped as if it were XYZ
    cColorTranslate fromComponents;
    ASSERT_EQ(fromComponents.SetSource(pca), 0);
    ASSERT_EQ(fromComponents.SetDestination(lab), 0);
    double back[3] = {0, 0, 0};
    ASSERT_EQ(fromComponents.Translate(components, back), 0);
    EXPECT_DOUBLE_EQ(back[0], 50);
    EXPECT_DOUBLE_EQ(back[1], -10);
    EXPECT_DOUBLE_EQ(back[2], 0);

    // A PCA description without its component space is malformed.
    ColorSpaceStructPCA malformed;
    malformed.mMatrices = pca.mMatrices;
    cColorTranslate broken;
    broken.SetSource(lab);
    EXPECT_EQ(broken.SetDestination(malformed), 1);
}

TEST(CollectionTranslation, UVPairsToSpectraAndXYZ) {
    ColorSpaceStructUVOnOff uv = uvDescription(1);
    ColorSpaceStruct spectral;
    spectral.SetType(kSpaceSpectral);
    setRange(spectral);
    ColorSpaceStruct xyz;
    xyz.SetType(kSpaceXYZ);
    double in[2 * kN];
    for (int i = 0; i < kN; ++i) {
        in[i] = 0.3;
        in[kN + i] = 0.45;
    }
    cColorTranslate toSpectrum, toXYZ;
    ASSERT_EQ(toSpectrum.SetSource(uv), 0);
    ASSERT_EQ(toSpectrum.SetDestination(spectral), 0);
    double out[kN];
    ASSERT_EQ(toSpectrum.Translate(in, out), 0);
    for (double v : out) EXPECT_NEAR(v, 0.45, 1e-9);
    ASSERT_EQ(toXYZ.SetSource(uv), 0);
    ASSERT_EQ(toXYZ.SetDestination(xyz), 0);
    double x[3], direct[3];
    ASSERT_EQ(toXYZ.Translate(in, x), 0);
    cColorSpaceUVOnOff(uv).ToXYZ(in, direct);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], direct[i], 1e-12);
}

}  // namespace
}  // namespace mv::engine

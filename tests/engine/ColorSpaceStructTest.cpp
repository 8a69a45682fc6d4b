/*
 * Pins down how a color space description answers questions about itself: which types it accepts,
 * how many channels a type has, what range each channel covers and when two descriptions count as
 * the same. Most cases build a description with described(), change public fields directly and
 * then query it. Comparison comes in several strengths, and the cases differ by one or two fields
 * to show which of them each strength reads. The derived classes accept their own type ids and add
 * data that must survive cloning and take part in comparison. The last case checks that a data
 * collection owns its own clone of a description.
 */
#include "engine/containers/DataCollection.h"
#include "engine/space/ColorSpaceStruct.h"

#include "AssertionMessage.h"
#include "EngineDescriptions.h"

#include <gtest/gtest.h>

namespace mv::engine {
namespace {

using test::assertionMessage;
using test::described;

TEST(ColorSpaceStruct, DefaultsMatchD50AndAverageViewing) {
    const ColorSpaceStruct d;
    EXPECT_EQ(d.GetType(), 0);
    EXPECT_EQ(d.GetNumberOfChannels(), 0);
    EXPECT_EQ(d.mWhiteX, 0.96422);
    EXPECT_EQ(d.mWhiteY, 1.0);
    EXPECT_EQ(d.mWhiteZ, 0.82521);
    EXPECT_EQ(d.mViewingConditions, (std::array<double, 6>{50.0, 300.0, 0.69, 1.0, 1.0, 1.0}));
    EXPECT_EQ(d.mWeightingMethod, 4);
    EXPECT_EQ(d.mObserver, ObserverTriple{});
}

TEST(ColorSpaceStruct, ChannelCountsOfEveryTypeId) {
    struct Case {
        int type;
        int channels;
    };
    // Ids without a channel layout, such as 84, 85 and 1000, report 0 instead of failing. Ids 10
    // to 21 are left to the loop below because they share one answer.
    const Case cases[] = {{0, 0},  {1, 4},  {3, 3},  {4, 3},  {5, 3},  {6, 3},  {7, 3},  {8, 3},
                          {9, 3},  {22, 3}, {23, 3}, {24, 3}, {25, 3}, {26, 3}, {27, 1}, {37, 6},
                          {45, 6}, {47, 3}, {48, 1}, {49, 2}, {50, 3}, {51, 3}, {52, 4}, {53, 5},
                          {64, 16}, {65, 1}, {66, 2}, {67, 3}, {68, 3}, {69, 4}, {70, 4}, {71, 5},
                          {72, 6}, {73, 6}, {74, 7}, {83, 16}, {84, 0}, {85, 0}, {1000, 0}};
    // The type is streamed into the message because a failure inside the loop would not otherwise
    // say which id broke.
    for (const Case& c : cases) EXPECT_EQ(described(c.type).GetNumberOfChannels(), c.channels) << c.type;
    for (int type = 10; type <= 21; ++type) EXPECT_EQ(described(type).GetNumberOfChannels(), 3) << type;

    ColorSpaceStruct spectral = described(kSpaceSpectral);
    // Both ends of the range are samples, so the count is (730 - 380) / 10 + 1 = 36; the next
    // range gives (700 - 400) / 20 + 1 = 16.
    spectral.SetSpectralRange(380, 730, 10);
    EXPECT_EQ(spectral.GetNumberOfChannels(), 36);
    spectral.SetSpectralRange(400, 700, 20);
    EXPECT_EQ(spectral.GetNumberOfChannels(), 16);
    // A range without a step has no samples rather than a division by zero.
    spectral.SetSpectralRange(400, 700, 0);
    EXPECT_EQ(spectral.GetNumberOfChannels(), 0);
}

TEST(ColorSpaceStruct, DefaultRangesFollowTheType) {
    const ColorSpaceStruct lab = described(kSpaceLab);
    EXPECT_EQ(lab.GetChannelMinimum(0), 0.0);
    EXPECT_EQ(lab.GetChannelMaximum(0), 100.0);
    EXPECT_EQ(lab.GetChannelMinimum(1), -128.0);
    EXPECT_EQ(lab.GetChannelMaximum(1), 128.0);
    // Channel 3 lies past the three Lab channels and gets the general maximum of 255, not an
    // error.
    EXPECT_EQ(lab.GetChannelMaximum(3), 255.0);
    const ColorSpaceStruct lch = described(kSpaceLch);
    // The chroma of the corner a = b = 128 is 128 * sqrt(2). The comparison is exact, so the
    // engine has to return this rounded literal; a freshly computed root differs in the last
    // digits and would fail.
    EXPECT_EQ(lch.GetChannelMaximum(1), 181.01933598376);
    EXPECT_EQ(lch.GetChannelMaximum(2), 360.0);
    EXPECT_EQ(lch.GetChannelMinimum(1), 0.0);
    EXPECT_EQ(described(kSpaceSRGB).GetChannelMaximum(2), 255.0);
    EXPECT_EQ(described(kSpaceLinearSRGB).GetChannelMaximum(0), 255.0);
    EXPECT_EQ(described(kSpaceXYZ).GetChannelMaximum(0), 1.0);
    EXPECT_EQ(described(47).GetChannelMinimum(2), -128.0);
    EXPECT_EQ(described(11).GetChannelMaximum(2), 360.0);
}

TEST(ColorSpaceStruct, CustomRangesAreKeptCopiedAndDroppedBySetType) {
    ColorSpaceStruct rgb = described(kSpaceSRGB);
    EXPECT_TRUE(HasDefaultChannelRanges(rgb));
    const double minimum[] = {0, 0, 0};
    const double maximum[] = {1, 1, 1};
    rgb.SetChannelRanges(minimum, maximum);
    EXPECT_EQ(rgb.GetChannelMaximum(1), 1.0);
    // Once custom ranges are set, a channel outside them reads as 0, on either side. The type's
    // default no longer fills in, unlike the 255 that Lab gives for channel 3 without custom
    // ranges.
    EXPECT_EQ(rgb.GetChannelMaximum(3), 0.0);
    EXPECT_EQ(rgb.GetChannelMinimum(-1), 0.0);
    EXPECT_FALSE(HasDefaultChannelRanges(rgb));
    // The default helper looks past the custom maximum of 1 and still answers for the type.
    EXPECT_EQ(DefaultChannelMaximum(rgb, 1), 255.0);

    const std::unique_ptr<ColorSpaceStruct> copy = rgb.Clone();
    EXPECT_EQ(copy->GetChannelMaximum(2), 1.0);
    EXPECT_EQ(copy->IsEqual(&rgb), 1);
    // Writing to the source after cloning shows that the clone has its own range arrays; with
    // shared storage both later checks would give the opposite result.
    rgb.mCustomMaximum[2] = 2.0;
    EXPECT_EQ(copy->GetChannelMaximum(2), 1.0);
    EXPECT_EQ(copy->IsEqual(&rgb), 0);

    // Custom ranges equal to the defaults still count as default ranges.
    const double defaultMaximum[] = {255, 255, 255};
    rgb.SetChannelRanges(minimum, defaultMaximum);
    EXPECT_TRUE(HasDefaultChannelRanges(rgb));

    // A successful type change drops the custom ranges, so callers must set the type first and the
    // ranges afterwards.
    EXPECT_EQ(rgb.SetType(kSpaceLinearSRGB), 1);
    EXPECT_TRUE(rgb.mCustomMinimum.empty());
    EXPECT_EQ(rgb.GetChannelMaximum(0), 255.0);
}

TEST(ColorSpaceStruct, SetTypeRefusesTheOtherClassesFamilies) {
    ColorSpaceStruct base = described(kSpaceLab);
    // SetType returns 0 for a refused id and leaves the current type in place. The base class
    // refuses 30, which the LabPQR class takes, but accepts 37.
    EXPECT_EQ(base.SetType(30), 0);
    EXPECT_EQ(base.GetType(), kSpaceLab);
    EXPECT_EQ(base.SetType(37), 1);

    ColorSpaceStructLabPQR pqr;
    EXPECT_EQ(pqr.SetType(30), 1);
    EXPECT_EQ(pqr.SetType(3), 0);
    EXPECT_EQ(pqr.GetType(), 30);
    // The channel count is three plus the second dimension of this matrix: 3 + 5 = 8.
    pqr.mMatrices[2].resize(36, 5);
    EXPECT_EQ(pqr.GetNumberOfChannels(), 8);

    ColorSpaceStructLabLab lablab;
    // A new LabLab description has no type yet, unlike the UVOnOff one below, which starts with
    // its own.
    EXPECT_EQ(lablab.GetType(), 0);
    EXPECT_EQ(lablab.SetType(28), 0);
    EXPECT_EQ(lablab.SetType(45), 1);
    EXPECT_EQ(lablab.GetNumberOfChannels(), 6);

    ColorSpaceStructUVOnOff uv;
    EXPECT_EQ(uv.GetType(), kSpaceUVOnOff);
    uv.SetSpectralRange(400, 700, 10);
    uv.UVOnspectStart = 360;
    uv.UVOnspectEnd = 400;
    uv.UVOnspectStep = 10;
    // Two sampled ranges add up: (700 - 400) / 10 + 1 = 31 and (400 - 360) / 10 + 1 = 5.
    EXPECT_EQ(uv.GetNumberOfChannels(), 31 + 5);
    uv.mCustomMinimum.assign(36, 0.0);
    EXPECT_EQ(uv.SetType(3), 0);
    // Setting the one type this class accepts keeps the 36 custom minima, whereas SetType on the
    // base class cleared them.
    EXPECT_EQ(uv.SetType(kSpaceUVOnOff), 1);
    EXPECT_EQ(uv.mCustomMinimum.size(), 36u);
}

TEST(ColorSpaceStruct, IsEqualComparesThisSidesIlluminantFlagAndIgnoresAbsolute) {
    ColorSpaceStruct a = described(kSpaceLab);
    ColorSpaceStruct b = a;
    b.mAbsolute = true;
    EXPECT_EQ(a.IsEqual(&b), 1);
    EXPECT_EQ(a.IsEqual(nullptr), 0);

    // Only this side's flag decides whether whites or illuminants are compared.
    b.mUseIlluminant = true;
    b.mIlluminant.SetIlluminant(kIlluminantA, 0);
    EXPECT_EQ(a.IsEqual(&b), 1);
    // The same pair was equal the other way round. Here b has the flag, so illuminants are
    // compared, and a never received illuminant A. Equality is therefore not symmetric when the
    // flags differ.
    EXPECT_EQ(b.IsEqual(&a), 0);

    ColorSpaceStruct c = a;
    // The white differs by only 0.00001, which is already enough to make the descriptions unequal.
    c.mWhiteZ = 0.8252;
    EXPECT_EQ(a.IsEqual(&c), 0);
    // Starting again from a leaves a single changed field for each check.
    c = a;
    c.mObserver.type = kObserverCIE1964;
    EXPECT_EQ(a.IsEqual(&c), 0);
    c = a;
    c.mViewingConditions[kViewF] = 0.9;
    EXPECT_EQ(a.IsEqual(&c), 0);

    ColorSpaceStructLabPQR pqr;
    pqr.SetType(28);
    EXPECT_EQ(a.IsEqual(&pqr), 0);
}

TEST(ColorSpaceStruct, FamiliesIgnoreStepAndWeightingMethodButBaseDoesNot) {
    ColorSpaceStruct base = described(kSpaceSpectral);
    base.SetSpectralRange(380, 730, 10);
    ColorSpaceStruct other = base;
    other.mSpectStep = 5;
    other.mWeightingMethod = 1;
    EXPECT_EQ(base.IsEqual(&other), 0);

    ColorSpaceStructLabLab lablab;
    lablab.SetType(37);
    lablab.SetSpectralRange(380, 730, 10);
    ColorSpaceStructLabLab lablab2 = lablab;
    lablab2.mSpectStep = 5;
    lablab2.mWeightingMethod = 1;
    // The same two changes that made the base descriptions unequal are invisible to the LabLab
    // comparison.
    EXPECT_EQ(lablab.IsEqual(&lablab2), 1);
    // The second space belongs to both equality and compatibility, so changing its type breaks
    // both until it is copied back.
    lablab2.mSecondSpace.SetType(kSpaceLch);
    EXPECT_EQ(lablab.IsEqual(&lablab2), 0);
    EXPECT_EQ(lablab.IsCompatible(&lablab2), 0);
    lablab2.mSecondSpace = lablab.mSecondSpace;
    EXPECT_EQ(lablab.IsCompatible(&lablab2), 1);
    // Compatibility is a question for the families only: a base description is not even compatible
    // with itself.
    EXPECT_EQ(base.IsCompatible(&base), 0);

    ColorSpaceStructLabPQR pqr;
    pqr.SetType(28);
    ColorSpaceStructLabPQR pqr2 = pqr;
    // The model tag counts for equality but not for compatibility, while the white of the base
    // space, changed below, counts for compatibility too.
    pqr2.mModelTag = 1;
    EXPECT_EQ(pqr.IsEqual(&pqr2), 0);
    EXPECT_EQ(pqr.IsCompatible(&pqr2), 1);
    pqr2.mBaseSpace.mWhiteX = 0.9;
    EXPECT_EQ(pqr.IsCompatible(&pqr2), 0);
}

TEST(ColorSpaceStruct, ClonesAreDeepAndKeepTheirClass) {
    ColorSpaceStructUVOnOff uv;
    uv.mNumberOfCorectionFactorSteps = 2;
    uv.UVOnspectStart = 360;
    uv.UVOnspectEnd = 380;
    uv.UVOnspectStep = 10;
    // Two steps of three wavelengths (360, 370, 380) need six factors, stored step by step.
    // Wavelength 1 of step 1 is at index 1 * 3 + 1 = 4, which holds 5.
    uv.mCorrectionFactors = {1, 2, 3, 4, 5, 6};
    uv.mCorrectionFactorMinWLReflectance = {0.1, 0.2};
    uv.mIlluminant.SetIlluminant(kIlluminantA, 0);
    const std::unique_ptr<ColorSpaceStruct> clone = uv.Clone();
    // Clone returns a base pointer, so the cast is what proves that the derived class was kept.
    auto* uvClone = dynamic_cast<ColorSpaceStructUVOnOff*>(clone.get());
    ASSERT_NE(uvClone, nullptr);
    EXPECT_EQ(uvClone->IsEqual(&uv), 1);
    EXPECT_EQ(uvClone->getCorrectionFactor(1, 1), 5.0);
    EXPECT_EQ(uvClone->getCorrectionFactorMinWLReflectance(1), 0.2);
    uv.mCorrectionFactors[4] = 0;
    EXPECT_EQ(uvClone->getCorrectionFactor(1, 1), 5.0);
    EXPECT_EQ(uvClone->IsEqual(&uv), 0);
    EXPECT_FALSE(uvClone->mIlluminant.mSamples.empty());

    ColorSpaceStructUVOnOff plain;
    // With no table loaded the factor is a neutral 1, and even indices this large do not trip the
    // assertions.
    EXPECT_EQ(plain.getCorrectionFactor(7, 9), 1.0);

    ColorSpaceStructPCA pca;
    pca.mComponentSpace = std::make_unique<ColorSpaceStruct>(described(kSpaceLab));
    // The channel count comes from the second dimension, 2, and not from the three channels of the
    // component space.
    pca.mMatrices.mForward.resize(3, 2);
    const std::unique_ptr<ColorSpaceStruct> pcaClone = pca.Clone();
    auto* pcaCopy = dynamic_cast<ColorSpaceStructPCA*>(pcaClone.get());
    ASSERT_NE(pcaCopy, nullptr);
    EXPECT_NE(pcaCopy->mComponentSpace.get(), pca.mComponentSpace.get());
    EXPECT_EQ(pcaCopy->GetNumberOfChannels(), 2);
    pca.mMatrices.mForward.mData[0] = 1.0;
    pcaCopy->mMatrices.mForward.mData[0] = 1.0;
    // The component spaces are separate objects, so equality has to compare their contents and not
    // the pointers.
    EXPECT_EQ(pcaCopy->IsEqual(&pca), 1);
    // Changing only the source's component space must make the two unequal; a shared one would
    // change on both sides and stay equal.
    pca.mComponentSpace->mWhiteX = 0.5;
    EXPECT_EQ(pcaCopy->IsEqual(&pca), 0);
}

TEST(ColorSpaceStructDeathTest, UVTablesAssertTheirIndices) {
    ColorSpaceStructUVOnOff uv;
    // One step and three wavelengths allow wavelength indices 0 to 2 and only step 0. Each call
    // below goes just outside one of these limits.
    uv.mNumberOfCorectionFactorSteps = 1;
    uv.UVOnspectStart = 360;
    uv.UVOnspectEnd = 380;
    uv.UVOnspectStep = 10;
    uv.mCorrectionFactors = {1, 2, 3};
    uv.mCorrectionFactorMinWLReflectance = {0.5};
    EXPECT_DEATH(uv.getCorrectionFactor(-1, 0),
                 assertionMessage("wlNum >= 0", "getCorrectionFactor", "colorspacestructUVOnOff", 128));
    // The limit is 1 + (int32)(20 / 10 + 0.5) = 3, so index 3 is the first one refused. The
    // expected text repeats the engine's expression, so rewording that assertion breaks this test.
    EXPECT_DEATH(uv.getCorrectionFactor(3, 0),
                 assertionMessage("wlNum < 1 + (int32)((UVOnspectEnd-UVOnspectStart)/UVOnspectStep + 0.5)",
                                  "getCorrectionFactor", "colorspacestructUVOnOff", 129));
    // A death test searches for its pattern anywhere in the error output, so the bare expression
    // is enough here.
    EXPECT_DEATH(uv.getCorrectionFactor(0, 1), "stepNum < mNumberOfCorectionFactorSteps");
    EXPECT_DEATH(uv.getCorrectionFactorMinWLReflectance(1), "num < mNumberOfCorectionFactorSteps");
}

TEST(ColorSpaceStruct, WhitePointsAndSameSpace) {
    ColorSpaceStruct a = described(kSpaceLab);
    ColorSpaceStruct b = a;
    // Custom ranges and the absolute flag do not make a different color space, but the weighting
    // method changed below does.
    b.mCustomMinimum = {0, -100, -100};
    b.mCustomMaximum = {100, 100, 100};
    b.mAbsolute = true;
    EXPECT_TRUE(SameColorSpace(a, b));
    b.mWeightingMethod = 0;
    EXPECT_FALSE(SameColorSpace(a, b));

    ColorSpaceStruct d65 = a;
    cIlluminantDescription light;
    light.SetIlluminant(kIlluminantDaylight, 6504);
    // Setting the illuminant also replaces the stored white, which is why its X and Z can be
    // copied into a further down.
    d65.SetIlluminantDescription(light);
    EXPECT_FALSE(SameWhitePoint(d65, a));
    // Without its flag, the white of a is compared with b's white alone.
    a.mWhiteX = d65.mWhiteX;
    a.mWhiteZ = d65.mWhiteZ;
    EXPECT_TRUE(SameWhitePoint(a, d65));
    double white[3];
    d65.GetWhite(white);
    EXPECT_EQ(white[0], 0.95047);
    EXPECT_EQ(white[2], 1.08883);

    const ColorSpaceStruct lab = MakeLabColorSpaceStruct();
    EXPECT_EQ(lab.GetType(), kSpaceLab);
    EXPECT_EQ(lab.mWhiteX, 0.96422);
}

TEST(ColorSpaceStruct, FamilyHelpers) {
    EXPECT_TRUE(IsLabPQRType(28));
    EXPECT_TRUE(IsLabPQRType(36));
    EXPECT_FALSE(IsLabPQRType(37));
    EXPECT_TRUE(IsLabLabType(45));
    EXPECT_FALSE(IsLabLabType(46));
    const int bases[] = {3, 4, 5, 6, 8, 10, 22, 23, 24};
    // Both families list the same nine base types in the same order, so 28 + 2 and 37 + 2 both
    // lead to 5.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(BaseTypeOfFamily(28 + i), bases[i]);
        EXPECT_EQ(BaseTypeOfFamily(37 + i), bases[i]);
    }
    // Ids outside the two families give 0, even 3, which is itself a base type.
    EXPECT_EQ(BaseTypeOfFamily(3), 0);
    EXPECT_EQ(BaseTypeOfFamily(46), 0);
}

TEST(ColorSpaceStruct, CollectionsCarryAClonedDescription) {
    cDataCollection a(2, 3);
    a.SetDescription(described(kSpaceLch));
    cDataCollection b(a);
    ASSERT_NE(b.mDescription, nullptr);
    EXPECT_NE(b.mDescription.get(), a.mDescription.get());
    EXPECT_EQ(b.mDescription->GetType(), kSpaceLch);

    // A source without a description leaves the target's own in place.
    cDataCollection plain(1, 3);
    // Assignment from a collection without a description must not clear the one b received from a.
    b = plain;
    ASSERT_NE(b.mDescription, nullptr);
    cDataCollection c;
    c.CopyFrom(a);
    ASSERT_NE(c.mDescription, nullptr);
    EXPECT_EQ(c.mDescription->IsEqual(a.mDescription.get()), 1);
}

}  // namespace
}  // namespace mv::engine

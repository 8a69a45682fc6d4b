/*
 * Checks colour conversions from set-up to result: how many steps a pair of spaces gets, whether
 * the path passes through XYZ, and which status comes back when there is no path. The usual case
 * describes a source and a destination, gives both to a cColorTranslate and only then converts
 * single items or whole collections. Expected values are worked by hand, taken from the space
 * classes directly, or produced by a second translation. Comparisons are exact where both sides
 * should run the same arithmetic, and have a tolerance where rounding differs. The last cases
 * cover sharing one translation between threads and the pointer list cList.
 */
#include "engine/adaptation/ChromaticAdaptation.h"
#include "engine/space/CielabFunctions.h"
#include "engine/space/ColorSpaceLab.h"
#include "engine/space/ColorSpaceRGB.h"
#include "engine/spectral/ColorSpaceSpectral.h"
#include "engine/translation/ColorTranslate.h"

#include "AssertionMessage.h"
#include "EngineDescriptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace mv::engine {
namespace {

using test::assertionMessage;
using test::described;
using test::spectralD50;

// Works on its own copy, so the caller's description keeps its white. The parameter is the base
// type by value: a family or PCA description passed here would lose its derived part.
ColorSpaceStruct withWhite(ColorSpaceStruct d, double x, double y, double z) {
    d.mWhiteX = x;
    d.mWhiteY = y;
    d.mWhiteZ = z;
    return d;
}

// Makes both calls even when the first one fails, and answers the source's status before the
// destination's. The references keep the derived part of family and PCA descriptions, which a
// by-value parameter would cut off.
int setUp(cColorTranslate& t, const ColorSpaceStruct& from, const ColorSpaceStruct& to, int method = 0) {
    t.SetAdaptationMethod(method);
    const int first = t.SetSource(from);
    const int second = t.SetDestination(to);
    return first != 0 ? first : second;
}

TEST(Translation, SameSpaceCopiesAndSameFamilyTakesOneStep) {
    cColorTranslate copy;
    ASSERT_EQ(setUp(copy, described(kSpaceLab), described(kSpaceLab)), 0);
    EXPECT_TRUE(copy.isSameSpace());
    const double lab[3] = {50, -60, 70};
    double out[3];
    ASSERT_EQ(copy.Translate(lab, out), 0);
    // Exact equality, because a copy does no arithmetic that could round.
    EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(lab, lab + 3));

    cColorTranslate toLch;
    ASSERT_EQ(setUp(toLch, described(kSpaceLab), described(kSpaceLch)), 0);
    EXPECT_EQ(toLch.stepCount(), 1);
    EXPECT_EQ(toLch.direction(0), kStepSameFamily);
    // -1 means that no step yields XYZ. The two descriptions share a white, so Lab goes to LCh
    // directly.
    EXPECT_EQ(toLch.xyzStepIndex(), -1);
    // No XYZ stage, so nothing is clamped.
    const double dark[3] = {0, -50, 0};
    ASSERT_EQ(toLch.Translate(dark, out), 0);
    // With a = -50 and b = 0, chroma is sqrt(2500 + 0) = 50 and the hue angle of a point on the
    // negative a axis is 180 degrees. A path through XYZ would have clamped X and changed both.
    EXPECT_NEAR(out[1], 50.0, 1e-12);
    EXPECT_NEAR(out[2], 180.0, 1e-12);

    // Another white: through XYZ.
    cColorTranslate viaXYZ;
    // Only X and Z of the white differ from the source's, and that is enough to rule out the
    // direct step.
    ASSERT_EQ(setUp(viaXYZ, described(kSpaceLab), withWhite(described(kSpaceLch), 0.95047, 1.0, 1.08883)), 0);
    EXPECT_EQ(viaXYZ.stepCount(), 2);
    EXPECT_EQ(viaXYZ.direction(0), kStepToXYZ);
    EXPECT_EQ(viaXYZ.direction(1), kStepFromXYZ);
    EXPECT_EQ(viaXYZ.xyzStepIndex(), 0);
}

TEST(Translation, LabSourcesClampNegativeXYZ) {
    cColorTranslate toXYZ;
    ASSERT_EQ(setUp(toXYZ, described(kSpaceLab), described(kSpaceXYZ)), 0);
    const double dark[3] = {0, -50, 0};
    double out[3];
    ASSERT_EQ(toXYZ.Translate(dark, out), 0);
    // L = 0 with a = -50 lies on the linear part of the Lab curve, where X/Xn = (-50 / 500) /
    // 7.787, about -0.0128. The clamp turns that into exactly 0.
    EXPECT_EQ(out[0], 0.0);
    // XYZ to Lab never clamps.
    cColorTranslate toLab;
    ASSERT_EQ(setUp(toLab, described(kSpaceXYZ), described(kSpaceLab)), 0);
    const double negative[3] = {-0.01, 0.02, 0.03};
    ASSERT_EQ(toLab.Translate(negative, out), 0);
    double direct[3];
    cColorSpaceLab(described(kSpaceLab)).FromXYZ(negative, direct);
    // Exact agreement with the direct call shows that the negative X reached the Lab step
    // unaltered.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], direct[i]);
}

TEST(Translation, AdaptationRunsBetweenTheTwoWhites) {
    const double rgb[3] = {200, 120, 40};
    double reference[3];
    cColorTranslate plain;
    ASSERT_EQ(setUp(plain, described(kSpaceSRGB), described(kSpaceLab)), 0);
    ASSERT_EQ(plain.Translate(rgb, reference), 0);
    // Equal whites: every method is the identity.
    for (int method = 1; method <= 5; ++method) {
        cColorTranslate t;
        ASSERT_EQ(setUp(t, described(kSpaceSRGB), described(kSpaceLab), method), 0);
        double out[3];
        ASSERT_EQ(t.Translate(rgb, out), 0);
        // The tolerance leaves room for going into a method's own space and back, which rounds
        // even when the whites are equal.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], reference[i], 1e-9) << method;
    }
    // A D65 destination with Bradford: the XYZ is adapted from D50 before the Lab step.
    const ColorSpaceStruct d65Lab = withWhite(described(kSpaceLab), 0.95047, 1.0, 1.08883);
    cColorTranslate adapted;
    ASSERT_EQ(setUp(adapted, described(kSpaceSRGB), d65Lab, kAdaptationBradford), 0);
    double out[3];
    ASSERT_EQ(adapted.Translate(rgb, out), 0);
    double xyz[3];
    cColorSpaceSRGB().ToXYZ(rgb, xyz);
    // Rebuilds the expected path by hand: source white first, then destination white, with xyz as
    // both input and output of Apply.
    cChromaticAdaptation(kAdaptationBradford, 0.96422, 1.0, 0.82521, 0.95047, 1.0, 1.08883).Apply(xyz, xyz);
    double expected[3];
    cColorSpaceLab(d65Lab).FromXYZ(xyz, expected);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], expected[i], 1e-12);

    // The same method again does not rebuild; a new one does.
    const cChromaticAdaptation* built = adapted.adaptation();
    // Comparing addresses is what shows that nothing was rebuilt. After a change of method the
    // test asks adaptation() again instead of using the earlier pointer, whose object may be gone.
    EXPECT_EQ(adapted.SetAdaptationMethod(kAdaptationBradford), 0);
    EXPECT_EQ(adapted.adaptation(), built);
    EXPECT_EQ(adapted.SetAdaptationMethod(kAdaptationCAT02), 0);
    EXPECT_EQ(adapted.adaptation()->method(), kAdaptationCAT02);
    EXPECT_EQ(adapted.SetAdaptationMethod(kAdaptationNone), 0);
    // No method means no adaptation object at all, so callers of adaptation() must expect null.
    EXPECT_EQ(adapted.adaptation(), nullptr);
}

TEST(Translation, IlluminantWhitesAreSyncedIntoTheDescriptions) {
    ColorSpaceStruct lab = described(kSpaceLab);
    cIlluminantDescription a;
    a.SetIlluminant(kIlluminantA, 0);
    lab.SetIlluminantDescription(a);
    lab.mWhiteX = lab.mWhiteZ = 0.5;  // stale, replaced by the illuminant's white
    cColorTranslate t;
    ASSERT_EQ(setUp(t, described(kSpaceXYZ), lab), 0);
    // Read from the description the translation holds, which is the one its steps work with.
    EXPECT_EQ(t.destination()->mWhiteX, a.mWhiteX);
    const double white[3] = {a.mWhiteX, 1.0, a.mWhiteZ};
    double out[3];
    ASSERT_EQ(t.Translate(white, out), 0);
    // The illuminant's own white makes all three quotients X/Xn, Y/Yn and Z/Zn equal to 1, so L =
    // 116 - 16 = 100 and a = b = 0. The stale 0.5 would not give a neutral result.
    EXPECT_NEAR(out[0], 100.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
}

TEST(Translation, PairsThatCannotBeConvertedAnswer83AndWriteNothing) {
    ColorSpaceStruct tenDegrees = described(kSpaceLab);
    tenDegrees.mObserver.type = kObserverCIE1964;
    ColorSpaceStruct spectral = spectralD50();
    ColorSpaceStruct density = described(kSpaceDensity);

    // One pair and the status its set-up must answer; 0 marks a pair that can be converted.
    struct Case {
        ColorSpaceStruct from;
        ColorSpaceStruct to;
        int status;
    };
    const Case cases[] = {
        {spectral, tenDegrees, 0},                    // spectral sources bring their own observer
        {described(kSpaceXYZ), tenDegrees, 83},       // other sources must share it
        {described(kSpaceLab), spectral, 83},         // no way back to a spectrum
        {described(kSpaceLab), density, 83},
        {density, described(kSpaceLab), 83},
        {spectral, density, 0},
    };
    for (const Case& c : cases) {
        cColorTranslate t;
        ASSERT_EQ(setUp(t, c.from, c.to), c.status) << c.from.mType << " -> " << c.to.mType;
        // Convertible pairs are checked for their set-up only; the rest of the loop is about
        // refusals.
        if (c.status == 0) continue;
        // 36 values are a full curve of spectralD50(), so the input is long enough for the
        // spectral source as well as for the short ones.
        std::vector<double> in(36, 0.5);
        double out[4] = {7, 7, 7, 7};
        EXPECT_EQ(t.Translate(in.data(), out), kStatusUnsupported);
        // The sevens are a marker: a refused conversion must leave every output channel as the
        // caller had it.
        for (double v : out) EXPECT_EQ(v, 7.0);
    }
    cColorTranslate toDensity;
    ASSERT_EQ(setUp(toDensity, spectral, density), 0);
    // Density is reached from the spectrum in a single step, without an XYZ stage.
    EXPECT_EQ(toDensity.stepCount(), 1);
    std::vector<double> ones(36, 1.0);
    double d[4];
    ASSERT_EQ(toDensity.Translate(ones.data(), d), 0);
    // A reflectance of 1 at every point gives density -log10(1) = 0.
    for (double v : d) EXPECT_EQ(v, 0.0);

    // A later set-up that succeeds makes the translation usable again.
    cColorTranslate t;
    ASSERT_EQ(setUp(t, described(kSpaceLab), spectral), 83);
    // Only the destination is replaced. The source from the refused set-up is still held and is
    // paired with the new one.
    ASSERT_EQ(t.SetDestination(described(kSpaceXYZ)), 0);
    const double lab[3] = {100, 0, 0};
    double out[3];
    EXPECT_EQ(t.Translate(lab, out), 0);
    // For L = 100, Y is ((100 + 16) / 116) cubed = 1, as XYZ is scaled to a white of Y = 1 here.
    EXPECT_NEAR(out[1], 1.0, 1e-12);
}

TEST(Translation, SpacesWithoutAStepAreUnsupported) {
    for (int type : {52, 65, 83, 5, 7, 85}) {
        cColorTranslate t;
        // Unlike the pairs answered with 83, these are accepted at set-up. A caller learns of the
        // missing step from isUnsupported() or from the status of Translate.
        ASSERT_EQ(setUp(t, described(kSpaceLab), described(type)), 0) << type;
        EXPECT_TRUE(t.isUnsupported());
        const double lab[3] = {50, 10, 10};
        // The initialiser sets only the first element to -1 and the others to 0, which is why only
        // out[0] is checked afterwards.
        double out[16] = {-1};
        EXPECT_EQ(t.Translate(lab, out), kStatusUnsupported) << type;
        EXPECT_EQ(out[0], -1.0);
    }
    cColorTranslate fromDevice;
    // The same holds when the space without a step is the source.
    ASSERT_EQ(setUp(fromDevice, described(52), described(kSpaceLab)), 0);
    const double cmyk[4] = {0, 0, 0, 0};
    double out[3];
    EXPECT_EQ(fromDevice.Translate(cmyk, out), kStatusUnsupported);
}

TEST(Translation, CustomRangesAreNormalisedOnBothSides) {
    ColorSpaceStruct unitRGB = described(kSpaceSRGB);
    const double zero[3] = {0, 0, 0};
    const double one[3] = {1, 1, 1};
    unitRGB.SetChannelRanges(zero, one);
    ColorSpaceStruct unitLab = described(kSpaceLab);
    const double labMin[3] = {0, -1, -1};
    const double labMax[3] = {1, 1, 1};
    unitLab.SetChannelRanges(labMin, labMax);

    cColorTranslate plain;
    ASSERT_EQ(setUp(plain, described(kSpaceSRGB), described(kSpaceLab)), 0);
    cColorTranslate scaled;
    ASSERT_EQ(setUp(scaled, unitRGB, unitLab), 0);
    const double rgb[3] = {51, 102, 204};
    // The same colour in the unit range: 51 / 255 = 0.2, 102 / 255 = 0.4 and 204 / 255 = 0.8.
    const double unit[3] = {0.2, 0.4, 0.8};
    double expected[3];
    double out[3];
    ASSERT_EQ(plain.Translate(rgb, expected), 0);
    ASSERT_EQ(scaled.Translate(unit, out), 0);
    // Lightness goes from 0..100 to 0..1, hence the division by 100. The a and b channels go from
    // -128..128 to -1..1, hence 128.
    EXPECT_NEAR(out[0], expected[0] / 100.0, 1e-12);
    EXPECT_NEAR(out[1], expected[1] / 128.0, 1e-12);
    EXPECT_NEAR(out[2], expected[2] / 128.0, 1e-12);

    // A source range of one value gives the type's minimum rather than a division by zero.
    ColorSpaceStruct flatRed = unitRGB;
    flatRed.mCustomMaximum[0] = 0.0;
    cColorTranslate flat;
    ASSERT_EQ(setUp(flat, flatRed, described(kSpaceXYZ)), 0);
    ASSERT_EQ(flat.Translate(unit, out), 0);
    cColorTranslate noRed;
    ASSERT_EQ(setUp(noRed, described(kSpaceSRGB), described(kSpaceXYZ)), 0);
    // Red at the type's minimum, with green and blue as 0.4 and 0.8 of 255, is what the flat red
    // range must amount to.
    const double blackRed[3] = {0, 102, 204};
    ASSERT_EQ(noRed.Translate(blackRed, expected), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], expected[i], 1e-12);

    // A same-space translation copies, then maps into the destination's range.
    cColorTranslate rescale;
    ASSERT_EQ(setUp(rescale, described(kSpaceSRGB), unitRGB), 0);
    // Differing channel ranges do not make two spaces different; the range mapping is applied
    // around the copy.
    EXPECT_TRUE(rescale.isSameSpace());
    ASSERT_EQ(rescale.Translate(rgb, out), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], unit[i], 1e-12);
}

// Every pair of colorimetric and spectral spaces, with every adaptation method, forward and back.
TEST(Translation, EveryColorimetricPairWithEveryMethodRoundTrips) {
    const int types[] = {kSpaceLab, kSpaceLch, kSpaceXYZ, kSpaceYxy, kSpaceSRGB, kSpaceLinearSRGB,
                         kSpaceLinearRIMM, kSpaceLux};
    // One colour, a light orange, seeded into every space from Lab.
    for (int method = 0; method <= 5; ++method) {
        // Eight types on each side and six methods make 384 combinations, including each space
        // paired with itself under another white.
        for (int from : types) {
            for (int to : types) {
                SCOPED_TRACE(testing::Message() << from << " -> " << to << " method " << method);
                const ColorSpaceStruct source = described(from);
                // The destination's white differs from the source's, so methods 1 to 5 have real
                // work to do and a space paired with itself is more than a copy.
                const ColorSpaceStruct destination = withWhite(described(to), 0.95047, 1.0, 1.08883);
                double in[3];
                cColorTranslate seed;
                // Seeding uses no adaptation method, so the starting values are the same for every
                // method tried.
                ASSERT_EQ(setUp(seed, described(kSpaceLab), source), 0);
                const double lab[3] = {62.0, 18.0, 35.0};
                ASSERT_EQ(seed.Translate(lab, in), 0);

                cColorTranslate forward;
                cColorTranslate back;
                ASSERT_EQ(setUp(forward, source, destination, method), 0);
                ASSERT_EQ(setUp(back, destination, source, method), 0);
                double there[3];
                double again[3];
                ASSERT_EQ(forward.Translate(in, there), 0);
                ASSERT_EQ(back.Translate(there, again), 0);

                // The same conversion of a whole collection, set up from its descriptions.
                cDataCollection items(2, 3, nullptr);
                // The collection starts without items: the 2 given to its constructor with a null
                // pointer adds none, so these two calls supply both.
                items.addItem(in);
                items.addItem(in);
                items.SetDescription(source);
                cDataCollection converted;
                converted.SetDescription(destination);
                cColorTranslate collection;
                collection.SetAdaptationMethod(method);
                // Neither side was set on this translation. It takes both from the collections'
                // descriptions, and converted gets its items and item size from the call.
                ASSERT_EQ(collection.TranslateCollection(items, converted), 0);
                ASSERT_EQ(converted.mNumItems, 2);
                for (int item = 0; item < 2; ++item) {
                    // Runs to mItemSize and not to 3, so a destination with fewer channels is
                    // compared only where it has values. Equality is exact because single items
                    // and collections must take the same path.
                    for (int i = 0; i < converted.mItemSize; ++i) EXPECT_EQ(converted.GetItem(item, i), there[i]);
                }
                // Luminance cannot bring back the other two channels, so the round trip is
                // skipped, but only after the collection check has run for these pairs too.
                if (from == kSpaceLux || to == kSpaceLux) continue;  // luminance alone
                // The RGB spaces' four-decimal matrices are inverse only to their rounding.
                const bool rounded = from >= kSpaceSRGB || to >= kSpaceSRGB;
                // Scales the tolerance to the size of the source's channels: 2e-3 * 255 = 0.51 for
                // an sRGB source, 1e-9 * 100 = 1e-7 between Lab and LCh.
                const double scale = from == kSpaceSRGB || from == kSpaceLinearSRGB ? 255.0
                                     : from == kSpaceLab || from == kSpaceLch    ? 100.0
                                                                                 : 1.0;
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(again[i], in[i], (rounded ? 2e-3 : 1e-9) * scale) << i;
            }
        }
    }
}

TEST(Translation, SpectralSourcesReachEveryColorimetricSpace) {
    const ColorSpaceStruct source = spectralD50();
    std::vector<double> perfect(36, 1.0);
    for (int method = 0; method <= 5; ++method) {
        cColorTranslate toLab;
        ASSERT_EQ(setUp(toLab, source, described(kSpaceLab), method), 0);
        double lab[3];
        ASSERT_EQ(toLab.Translate(perfect.data(), lab), 0);
        // A curve of 1 everywhere reflects the illuminant unchanged, so the result should be the
        // white itself. The wide tolerance allows for summed weights that match the description's
        // white to a few decimals only.
        EXPECT_NEAR(lab[0], 100.0, 1e-2);
        EXPECT_NEAR(lab[1], 0.0, 2e-2);
        EXPECT_NEAR(lab[2], 0.0, 2e-2);
        cDataCollection curves(1, 36, perfect.data());
        curves.SetDescription(source);
        cDataCollection labs;
        labs.SetDescription(described(kSpaceLab));
        cColorTranslate collection;
        collection.SetAdaptationMethod(method);
        ASSERT_EQ(collection.TranslateCollection(curves, labs), 0);
        ASSERT_EQ(labs.mItemSize, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(labs.GetItem(0, i), lab[i]);
        for (int type : {kSpaceLch, kSpaceXYZ, kSpaceYxy, kSpaceSRGB, kSpaceLinearSRGB, kSpaceLinearRIMM, kSpaceLux}) {
            cColorTranslate t;
            ASSERT_EQ(setUp(t, source, described(type), method), 0) << type;
            // One step from the spectrum to XYZ and one onwards, whichever colorimetric space is
            // the destination.
            EXPECT_EQ(t.stepCount(), 2);
            double out[3];
            EXPECT_EQ(t.Translate(perfect.data(), out), 0);
        }
    }
    // Spectral to spectral: copied when equal, resampled onto the destination's grid otherwise.
    ColorSpaceStruct coarse = source;
    coarse.SetSpectralRange(400, 700, 20);
    cColorTranslate resample;
    ASSERT_EQ(setUp(resample, source, coarse), 0);
    EXPECT_EQ(resample.direction(0), kStepSideForward);
    // 400 to 700 in steps of 20 gives (700 - 400) / 20 + 1 = 16 points. The -1 would show up in
    // any point the resampling left unwritten.
    std::vector<double> out(16, -1.0);
    ASSERT_EQ(resample.Translate(perfect.data(), out.data()), 0);
    // Interpolating a constant curve must return the constant.
    for (double v : out) EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(Translation, CollectionsConvertItemByItem) {
    cDataCollection rgb(0, 3, nullptr);
    const double colours[3][3] = {{255, 255, 255}, {10, 200, 30}, {128, 64, 32}};
    for (const auto& c : colours) rgb.addItem(c);
    rgb.SetDescription(described(kSpaceSRGB));
    cDataCollection lab;
    lab.SetDescription(described(kSpaceLab));
    cColorTranslate t;
    ASSERT_EQ(t.TranslateCollection(rgb, lab), 0);
    ASSERT_EQ(lab.mNumItems, 3);
    ASSERT_EQ(lab.mItemSize, 3);
    EXPECT_NEAR(lab.GetItem(0, 0), 100.0, 1e-9);
    // White is not neutral here. The sRGB matrix gives about (0.9505, 1, 1.0890), no adaptation
    // takes place, and the Lab step divides by 0.96422 and 0.82521: a = 500 * (cbrt(0.9505 /
    // 0.96422) - 1), about -2.383, and b = 200 * (1 - cbrt(1.0890 / 0.82521)), about -19.374.
    EXPECT_NEAR(lab.GetItem(0, 1), -2.3829, 5e-5);
    EXPECT_NEAR(lab.GetItem(0, 2), -19.3737, 5e-5);
    for (int i = 0; i < 3; ++i) {
        double expected[3];
        // The translation keeps the two sides it took from the collections, so single items can be
        // converted afterwards without a set-up.
        ASSERT_EQ(t.Translate(colours[i], expected), 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(lab.GetItem(i, c), expected[c]);
    }
    // A collection into LCh without description uses the held destination.
    cDataCollection plain(2, 3);
    cColorTranslate noSide;
    // First the source lacks a description, then the destination does, and noSide was never given
    // a side of its own to fall back on.
    EXPECT_EQ(noSide.TranslateCollection(plain, lab), kStatusUnsupported);
    EXPECT_EQ(noSide.TranslateCollection(rgb, plain), kStatusUnsupported);

    // A pair that cannot be converted leaves the output as it was.
    cDataCollection spectra;
    spectra.SetDescription(spectralD50());
    EXPECT_EQ(t.TranslateCollection(lab, spectra), kStatusCannotConvert);
    EXPECT_EQ(spectra.mNumItems, 0);
}

TEST(Translation, FamilyDescriptionsCarryTheirExtraChannels) {
    ColorSpaceStructLabLab from;
    from.SetType(37);
    from.SetSpectralRange(380, 730, 10);
    // Copying first keeps the spectral range and the second space equal, so the pair differs in
    // its type alone.
    ColorSpaceStructLabLab to = from;
    to.SetType(38);
    cColorTranslate t;
    ASSERT_EQ(setUp(t, from, to), 0);
    ASSERT_EQ(t.stepCount(), 2);
    EXPECT_EQ(t.direction(0), kStepToXYZ);
    EXPECT_EQ(t.direction(1), kStepFromXYZ);
    // The first three values are converted as Lab; 1, 2 and 3 are the extra channels, which must
    // arrive unchanged.
    const double in[6] = {50, 20, -20, 1, 2, 3};
    double out[6];
    ASSERT_EQ(t.Translate(in, out), 0);
    double lch[3];
    LabToLCh(in, lch);
    // Compared with a tolerance because this pair goes through XYZ, while LabToLCh works directly.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], lch[i], 1e-9);
    EXPECT_EQ(out[3], 1.0);
    EXPECT_EQ(out[5], 3.0);

    // Incompatible family members cannot be converted into one another.
    to.mSecondSpace.SetType(kSpaceLch);
    cColorTranslate incompatible;
    // The second spaces now differ, so the extra channels could no longer be carried over as they
    // are. That alone refuses the pair.
    EXPECT_EQ(setUp(incompatible, from, to), kStatusCannotConvert);
    // Neither spectral nor a family: no way into a family.
    cColorTranslate fromXYZ;
    EXPECT_EQ(setUp(fromXYZ, described(kSpaceXYZ), from), kStatusCannotConvert);
}

TEST(Translation, PCADescriptionsBuildSubTranslations) {
    ColorSpaceStructPCA pca;
    // The description owns its component space, so pca must outlive any use of a plain pointer to
    // it.
    pca.mComponentSpace = std::make_unique<ColorSpaceStruct>(spectralD50());
    cColorTranslate t;
    ASSERT_EQ(setUp(t, pca, described(kSpaceLab)), 0);
    EXPECT_EQ(t.subTranslationCount(), 2);
    // Without its component space the description is malformed.
    ColorSpaceStructPCA broken;
    cColorTranslate malformed;
    // A malformed description is refused at set-up already, and with a different status from a
    // well-formed pair that has no path.
    EXPECT_EQ(setUp(malformed, broken, described(kSpaceLab)), kStatusUnsupported);
    const double in[3] = {0, 0, 0};
    double out[3];
    EXPECT_EQ(malformed.Translate(in, out), kStatusUnsupported);
}

// A prepared translation keeps nothing of a conversion in itself, so threads may share it.
TEST(Translation, OnePreparedTranslationServesSeveralThreads) {
    ColorSpaceStruct source = spectralD50();
    source.SetSpectralRange(380, 720, 20);  // spline weighting: every curve interpolated to 1 nm
    cColorTranslate shared;
    ASSERT_EQ(setUp(shared, source, described(kSpaceLab)), 0);
    constexpr int kCurves = 200;
    // 380 to 720 in steps of 20 gives (720 - 380) / 20 + 1 = 18 points per curve.
    std::vector<std::vector<double>> curves(kCurves, std::vector<double>(18));
    for (int k = 0; k < kCurves; ++k) {
        // Keeps the values between 0.05 and 0.95 and shifts the wave with k, so the curves differ
        // and a result mixed up between threads would be noticed.
        for (int i = 0; i < 18; ++i) curves[k][i] = 0.05 + 0.9 * std::fabs(std::sin(0.1 * k + 0.3 * i));
    }
    std::vector<std::array<double, 3>> expected(kCurves);
    // The reference results are computed on one thread, before any other is started.
    for (int k = 0; k < kCurves; ++k) ASSERT_EQ(shared.Translate(curves[k].data(), expected[k].data()), 0);
    // Sized in full beforehand and with a row for each thread, so the threads write to separate
    // memory and need no lock.
    std::vector<std::vector<std::array<double, 3>>> results(4, std::vector<std::array<double, 3>>(kCurves));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value, since the loop changes its own t while the threads run;
        // the vectors are shared by reference.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int k = 0; k < kCurves; ++k) shared.Translate(curves[k].data(), results[t][k].data());
            }
        });
    }
    // All threads must be finished before the results are read.
    for (std::thread& thread : threads) thread.join();
    // Exact equality: working data shared between conversions could show up as a differing value.
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(TranslationList, GrowsByDoublingAndKeepsOneFreeEntry) {
    // The list is given addresses of a local array and hands the same addresses back, so it must
    // not delete its items.
    cList<int> list;
    int values[25];
    for (int i = 0; i < 9; ++i) list.Add(&values[i]);
    EXPECT_EQ(list.capacity(), 10);
    list.Add(&values[9]);
    // The tenth item would fill all ten entries, so the list doubles to 20 first. The twentieth
    // does the same and takes it to 40, which is still enough for 25.
    EXPECT_EQ(list.capacity(), 20);
    for (int i = 10; i < 25; ++i) list.Add(&values[i]);
    EXPECT_EQ(list.GetNumberOfItems(), 25);
    EXPECT_EQ(list.capacity(), 40);
    EXPECT_EQ(list.RemoveItem(3), &values[3]);
    // Removal closes the gap: the items behind index 3 each move down by one.
    EXPECT_EQ(list.GetItem(3), &values[4]);
    EXPECT_EQ(list.GetNumberOfItems(), 24);
}

TEST(TranslationListDeathTest, IndicesOutsideTheListAssert) {
    cList<int> list;
    int value = 0;
    list.Add(&value);
    const std::string expression = "(itemNum < mNumElements) && (itemNum > -1)";
    // With one item, index 1 is the first past the end and fails the upper half of the condition;
    // -1 below fails the lower half. Each death check runs in a child process, so the list here is
    // still intact for the second.
    EXPECT_DEATH(list.GetItem(1), assertionMessage(expression, "GetItem", "listcpp", 58));
    EXPECT_DEATH(list.RemoveItem(-1), assertionMessage(expression, "RemoveItem", "listcpp", 71));
}

}  // namespace
}  // namespace mv::engine

/*
 * Tests the public conversion, harmony and centroid functions through the plain records they take.
 * Expected values come from fixed numbers, from the general cColorTranslate or from a second
 * public function that must agree. Several tests pin down how failures look to a caller: a return
 * of 0 or -1, a status line on standard output, and outputs left as they were. The last two tests
 * start many threads on the same functions, because state built on first use must be complete for
 * whichever thread arrives first.
 */
#include "engine/api/ColorEngine.h"
#include "engine/naming/IsccNbs.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/space/ColorSpaceTypes.h"
#include "engine/translation/ColorTranslate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace mv {
namespace {

// Half a unit in the fourth decimal, the precision to which the expected Lab values are written.
constexpr double kFourDecimals = 5e-5;

void expectLab(const LabTriple& lab, double L, double a, double b, double tolerance) {
    EXPECT_NEAR(lab.L, L, tolerance);
    EXPECT_NEAR(lab.a, a, tolerance);
    EXPECT_NEAR(lab.b, b, tolerance);
}

// The white of sRGB is close to D65, while Lab is taken against D50 and no adaptation lies
// between. Neutral inputs therefore keep a blue cast: white has b* near -19.4 instead of 0.
TEST(ColorEngine, SrgbNeutralsComeOutBlueAgainstD50) {
    struct Case {
        double R, G, B, L, a, b;
    };
    const Case cases[] = {
        {255, 255, 255, 100.0, -2.3829, -19.3737},
        {128, 128, 128, 53.585, -1.4294, -11.6217},
        {255, 0, 0, 53.2329, 78.3014, 62.1717},
    };
    for (const Case& c : cases) {
        const RGBTriple rgb{c.R, c.G, c.B};
        LabTriple lab{};
        ASSERT_EQ(ConvertRGBToLab(&rgb, &lab), 1);
        expectLab(lab, c.L, c.a, c.b, kFourDecimals);
    }
    const RGBTriple black{0, 0, 0};
    // The ones make sure that the zeros below were written by the call and were not there before.
    LabTriple lab{1, 1, 1};
    ASSERT_EQ(ConvertRGBToLab(&black, &lab), 1);
    EXPECT_EQ(lab.L, 0.0);
    EXPECT_EQ(lab.a, 0.0);
    EXPECT_EQ(lab.b, 0.0);
}

// 8-bit inputs take a shortcut past the general translation (a table of the transfer function, a
// cube root of its own); it must agree with the translation, and other inputs must take the
// translation itself.
TEST(ColorEngine, RgbToLabAgreesWithTheGeneralTranslation) {
    engine::cColorTranslate reference;
    engine::ColorSpaceStruct source, destination;
    source.SetType(engine::kSpaceSRGB);
    destination.SetType(engine::kSpaceLab);
    reference.SetSource(source);
    reference.SetDestination(destination);
    const auto compare = [&](const RGBTriple& rgb, double tolerance) {
        LabTriple lab{};
        double expected[3];
        ASSERT_EQ(ConvertRGBToLab(&rgb, &lab), 1);
        // The translation reads three consecutive doubles from the address of R, so the record has
        // to keep R, G and B adjacent and in this order.
        ASSERT_EQ(reference.Translate(&rgb.R, expected), 0);
        const double got[3] = {lab.L, lab.a, lab.b};
        for (int c = 0; c < 3; ++c) {
            // NaN fails every tolerance comparison, even against itself, so an expected NaN is
            // checked by kind.
            if (std::isnan(expected[c])) EXPECT_TRUE(std::isnan(got[c]));
            else ASSERT_NEAR(got[c], expected[c], tolerance) << rgb.R << " " << rgb.G << " " << rgb.B << " channel " << c;
        }
    };
    // A fixed seed repeats the same colours on each run, so a failure can be reproduced.
    std::mt19937 random(35);
    std::uniform_int_distribution<int> code(0, 255);
    // There are 256 * 256 * 256, about 16.8 million, codes, so this is a sample. The eight corners
    // of the cube, which it could miss, follow on their own.
    for (int i = 0; i < 1'000'000; ++i) compare({double(code(random)), double(code(random)), double(code(random))}, 1e-9);
    for (double r : {0.0, 255.0})
        for (double g : {0.0, 255.0})
            for (double b : {0.0, 255.0}) compare({r, g, b}, 1e-9);
    // Off the 8-bit codes: the exact transfer function, bit for bit.
    const double nan = std::nan("");
    // One channel off the codes is enough to rule out the table: {0, 254.999, 3} has two valid
    // codes and one fraction. The list also has values below 0, above 255 and NaN, which must not
    // become a table index.
    for (const RGBTriple& rgb : std::initializer_list<RGBTriple>{
             {12.5, 0, 0}, {0, 254.999, 3}, {-1, 10, 10}, {256, 0, 0}, {1e9, 1, 1}, {nan, 0, 0}, {0, 0, -0.25}})
        compare(rgb, 0.0);
}

// The byte entry is the same conversion: every pixel of a batch as the per-record call gives it.
TEST(ColorEngine, RgbBytesConvertAsTheirRecords) {
    std::mt19937 random(36);
    std::vector<uint8_t> bytes(3 * 4096);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    // Four pixels overwrite the start of the random bytes, so black, white and a full green are in
    // the batch whatever the generator gives.
    const uint8_t extremes[] = {0, 0, 0, 255, 255, 255, 0, 255, 0, 1, 2, 3};
    std::copy(std::begin(extremes), std::end(extremes), bytes.begin());
    std::vector<LabTriple> batch(bytes.size() / 3);
    // The count is in pixels, not bytes: 3 * 4096 bytes make 4096 records.
    ConvertSRGB8ToLab(bytes.data(), batch.size(), batch.data());
    for (size_t i = 0; i < batch.size(); ++i) {
        const RGBTriple rgb{double(bytes[3 * i]), double(bytes[3 * i + 1]), double(bytes[3 * i + 2])};
        LabTriple lab{};
        ASSERT_EQ(ConvertRGBToLab(&rgb, &lab), 1);
        // No tolerance: both entries must give the same doubles, so that callers may mix them
        // freely.
        ASSERT_EQ(batch[i].L, lab.L) << i;
        ASSERT_EQ(batch[i].a, lab.a) << i;
        ASSERT_EQ(batch[i].b, lab.b) << i;
    }
}

TEST(ColorEngine, PerfectReflectorIsTheD50White) {
    ReflectanceCurve36 curve;
    for (double& v : curve.values) v = 1.0;
    LabTriple lab{};
    ASSERT_EQ(ConvertSpectralToLab(&curve, &lab), 1);
    expectLab(lab, 100.0, 0.0, 0.0, 1e-6);
    // A flat grey of 18 % is a neutral of Y = 0.18.
    for (double& v : curve.values) v = 0.18;
    ASSERT_EQ(ConvertSpectralToLab(&curve, &lab), 1);
    // A neutral has a* and b* of 0, and its lightness follows the cube root branch of the Lab
    // formula, as 0.18 lies well above the linear part near black. The result is about 49.5.
    expectLab(lab, 116.0 * std::cbrt(0.18) - 16.0, 0.0, 0.0, 1e-6);
}

TEST(ColorEngine, LChAndLabConvertBothWays) {
    LabTriple lab{};
    const LChTriple yellowish{50, 20, 90}, bluish{50, 20, 270};
    ASSERT_EQ(ConvertLChToLab(&yellowish, &lab), 1);
    EXPECT_EQ(lab.L, 50.0);
    EXPECT_EQ(lab.a, 0.0);
    EXPECT_EQ(lab.b, 20.0);
    ASSERT_EQ(ConvertLChToLab(&bluish, &lab), 1);
    EXPECT_EQ(lab.a, 0.0);
    EXPECT_EQ(lab.b, -20.0);

    LChTriple lch{};
    const LabTriple grey{40, 0, 0}, blue{40, 0, -10};
    ASSERT_EQ(ConvertLabToLCh(&grey, &lch), 1);
    EXPECT_EQ(lch.C, 0.0);
    // A grey has no hue of its own; 0 is the agreed value, which keeps later hue arithmetic
    // defined.
    EXPECT_EQ(lch.h, 0.0);
    ASSERT_EQ(ConvertLabToLCh(&blue, &lch), 1);
    EXPECT_EQ(lch.C, 10.0);
    // The arc tangent gives -90 degrees here, which is brought into the range from 0 up to but not
    // including 360.
    EXPECT_EQ(lch.h, 270.0);

    // Just below the positive a* axis the hue is 0, never 360 or -0.
    for (const double b : {-1e-17, -0.0}) {
        // A b* of -1e-17 gives a tiny negative angle, and adding 360 to it rounds to exactly 360,
        // outside the half-open range. A b* of -0.0 gives an angle of -0.0, which is not below 0
        // and so passes a plain sign test.
        const LabTriple nearAxis{50, 1, b};
        ASSERT_EQ(ConvertLabToLCh(&nearAxis, &lch), 1);
        EXPECT_EQ(lch.h, 0.0);
        // The equality above also holds for -0.0, so the sign bit needs a check of its own.
        EXPECT_FALSE(std::signbit(lch.h)) << b;
    }

    // The colours cover all four quadrants of the a*b* plane, and the last one lies very near the
    // neutral axis, where the chroma is small.
    const LabTriple colours[] = {{50, 10, 10}, {20, -30, 5}, {75, -1, -1}, {90, 60, -70}, {5, 0.001, -0.002}};
    for (const LabTriple& in : colours) {
        LabTriple back{};
        ASSERT_EQ(ConvertLabToLCh(&in, &lch), 1);
        EXPECT_GE(lch.h, 0.0);
        EXPECT_LT(lch.h, 360.0);
        ASSERT_EQ(ConvertLChToLab(&lch, &back), 1);
        expectLab(back, in.L, in.a, in.b, 1e-12);
    }
}

TEST(ColorEngine, DeltaE) {
    const LabTriple a{50, 10, -10}, b{50, 13, -6};
    EXPECT_EQ(CalculateDeltaE(&a, &a), 0.0);
    EXPECT_EQ(CalculateDeltaE(&a, &b), 5.0);
    // A distance cannot be negative, so -1 is free to report a null argument.
    EXPECT_EQ(CalculateDeltaE(&a, nullptr), -1.0);
    EXPECT_EQ(CalculateDeltaE(nullptr, &b), -1.0);
}

TEST(ColorEngine, NullPointersPrintTheStatusAndWriteNothing) {
    const LabTriple lab{50, 10, 10};
    LChTriple lch{1, 2, 3};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertLabToLCh(&lab, nullptr), 0);
    EXPECT_EQ(ConvertLabToLCh(nullptr, &lch), 0);
    EXPECT_EQ(RunColorTranslation(nullptr, &lab.L, &lch.L), 0);
    // Each failing call prints exactly one line, also when the translation itself is null.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "translate status: 1\ntranslate status: 1\ntranslate status: 1\n");
    // The failed calls must not touch the output, so the values set above are still there.
    EXPECT_EQ(lch.L, 1);
    EXPECT_EQ(lch.C, 2);
    EXPECT_EQ(lch.h, 3);
    // The translation was built by the failing call and serves the next one.
    EXPECT_EQ(ConvertLabToLCh(&lab, &lch), 1);
    EXPECT_NEAR(lch.h, 45.0, 1e-12);

    testing::internal::CaptureStdout();
    // With both pointers null there is still one line per call, not one per pointer.
    EXPECT_EQ(ConvertSpectralToLab(nullptr, nullptr), 0);
    EXPECT_EQ(ConvertRGBToLab(nullptr, nullptr), 0);
    EXPECT_EQ(ConvertLChToLab(nullptr, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "translate status: 1\ntranslate status: 1\ntranslate status: 1\n");
}

LabTriple labOf(double L, double C, double h) {
    const LChTriple lch{L, C, h};
    LabTriple lab{};
    ConvertLChToLab(&lch, &lab);
    return lab;
}

TEST(ColorEngine, HarmoniesGoThroughLCh) {
    struct Case {
        const char* name;
        void (*harmony)(const LabTriple*, LabTriple*, LabTriple*);
        double L, h, firstL, firstH, secondL, secondH;
    };
    // Chroma stays at 20 in each row. From hue 90 the near neighbours lie at -20 and +30 degrees,
    // the far ones at -90 and +195, and the triad at -65 and +155. The monochromatic row keeps the
    // hue and raises the lightness from 20 by 33 and 66.
    const Case cases[] = {
        {"monochromatic", CalculateMonochromaticHarmony, 20, 90, 53, 90, 86, 90},
        {"near neighbour", CalculateNearNeighborHarmony, 50, 90, 50, 70, 50, 120},
        {"far neighbour", CalculateFarNeighborHarmony, 50, 90, 50, 0, 50, 285},
        {"triadic", CalculateTriadicHarmony, 50, 90, 50, 25, 50, 245},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LabTriple in = labOf(c.L, 20, c.h);
        LabTriple first{}, second{};
        c.harmony(&in, &first, &second);
        const LabTriple wantFirst = labOf(c.firstL, 20, c.firstH), wantSecond = labOf(c.secondL, 20, c.secondH);
        expectLab(first, wantFirst.L, wantFirst.a, wantFirst.b, 1e-9);
        expectLab(second, wantSecond.L, wantSecond.a, wantSecond.b, 1e-9);
    }
    const LabTriple in = labOf(50, 20, 90);
    LabTriple complement{};
    CalculateComplementHarmony(&in, &complement);
    // For an input hue of 90 the complement lies 230 degrees on, at 320, and not at the opposite
    // 270.
    const LabTriple want = labOf(50, 20, 320);
    expectLab(complement, want.L, want.a, want.b, 1e-9);
}

TEST(ColorEngine, HarmoniesOfGreysAndAcrossHueZero) {
    // A grey has hue 0 and stays a grey of the same lightness.
    const LabTriple grey{60, 0, 0};
    LabTriple first{}, second{}, complement{};
    CalculateTriadicHarmony(&grey, &first, &second);
    CalculateComplementHarmony(&grey, &complement);
    for (const LabTriple& out : {first, second, complement}) expectLab(out, 60, 0, 0, 1e-12);

    // Colours just either side of hue 0 have nearly the same harmonies.
    const LabTriple below = labOf(50, 30, 359.9999), above = labOf(50, 30, 0.0001);
    LabTriple belowFirst{}, belowSecond{}, aboveFirst{}, aboveSecond{};
    CalculateNearNeighborHarmony(&below, &belowFirst, &belowSecond);
    CalculateNearNeighborHarmony(&above, &aboveFirst, &aboveSecond);
    EXPECT_LT(CalculateDeltaE(&belowFirst, &aboveFirst), 0.01);
    EXPECT_LT(CalculateDeltaE(&belowSecond, &aboveSecond), 0.01);
}

TEST(ColorEngine, HarmonyWithANullOutputWritesTheOther) {
    const LabTriple in = labOf(50, 20, 90);
    LabTriple second{};
    testing::internal::CaptureStdout();
    // The null first output costs one status line, but the second output is still written. The
    // next call has a null input and must leave that result alone, which the comparison at the end
    // confirms.
    CalculateNearNeighborHarmony(&in, nullptr, &second);
    CalculateComplementHarmony(nullptr, &second);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "translate status: 1\ntranslate status: 1\n");
    const LabTriple want = labOf(50, 20, 120);
    expectLab(second, want.L, want.a, want.b, 1e-9);
}

TEST(ColorEngine, CentroidAndGroup) {
    const LabTriple row115{60.091986, -53.191649, 36.780674};
    // Centroid numbers start at 1, so the number is the table index plus one.
    EXPECT_EQ(FindNearestCentroid(&row115), 115);
    EXPECT_EQ(GetCentroidGroup(115), 8);
    // Numbers outside 1 to 267 are pulled to the nearer end: 0 is treated as 1, and 1000 as 267.
    EXPECT_EQ(GetCentroidGroup(0), GetCentroidGroup(1));
    EXPECT_EQ(GetCentroidGroup(1000), GetCentroidGroup(267));
    EXPECT_EQ(GetCentroidGroup(1000), 19);
    EXPECT_EQ(FindNearestCentroid(nullptr), -1);
    // The -1 of a failed search is pulled to 1 as well and gives a real group, so a caller who
    // needs to notice the failure must test the number before asking for its group.
    EXPECT_EQ(GetCentroidGroup(FindNearestCentroid(nullptr)), 1);
    // A pixel's family, the way the guides group colours.
    const RGBTriple red{190, 0, 50};
    LabTriple lab{};
    ASSERT_EQ(ConvertRGBToLab(&red, &lab), 1);
    EXPECT_EQ(GetCentroidGroup(FindNearestCentroid(&lab)), 1);
}

// The octant lists are built by whichever of several first callers comes first, exactly once.
TEST(ColorEngine, FirstCentroidSearchesFromManyThreads) {
    const engine::IsccNbsEntry* entries = engine::IsccNbsEntries();
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < engine::kIsccNbsCount; ++i) {
                const LabTriple lab{entries[i].L, entries[i].a, entries[i].b};
                // Each entry is its own nearest centroid, so entry i must return i + 1. Every
                // thread counts in its own element of wrong, so no lock is needed.
                wrong[t] += FindNearestCentroid(&lab) != i + 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Eight threads make the first calls of every conversion together, then compare each of their
// results with the single-threaded answer.
TEST(ColorEngine, ConversionsFromManyThreadsMatchOneThread) {
    constexpr int kThreads = 8, kColours = 500;
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<RGBTriple> rgbs(kColours);
    std::vector<ReflectanceCurve36> curves(kColours);
    for (int i = 0; i < kColours; ++i) {
        rgbs[i] = {255 * unit(random), 255 * unit(random), 255 * unit(random)};
        for (double& v : curves[i].values) v = unit(random);
    }
    struct Results {
        std::vector<LabTriple> fromRgb, fromSpectrum, fromLCh, harmony;
        std::vector<LChTriple> lch;
    };
    // The steps feed each other: the spectrum's Lab goes to LCh and back, and the Lab from RGB
    // goes into the triad. An error in an early step therefore also shows in the later results.
    // Each colour has two harmony slots, 2 * i and 2 * i + 1.
    const auto run = [&](Results& r) {
        r.fromRgb.resize(kColours);
        r.fromSpectrum.resize(kColours);
        r.fromLCh.resize(kColours);
        r.harmony.resize(2 * kColours);
        r.lch.resize(kColours);
        for (int i = 0; i < kColours; ++i) {
            ConvertRGBToLab(&rgbs[i], &r.fromRgb[i]);
            ConvertSpectralToLab(&curves[i], &r.fromSpectrum[i]);
            ConvertLabToLCh(&r.fromSpectrum[i], &r.lch[i]);
            ConvertLChToLab(&r.lch[i], &r.fromLCh[i]);
            CalculateTriadicHarmony(&r.fromRgb[i], &r.harmony[2 * i], &r.harmony[2 * i + 1]);
        }
    };
    std::vector<Results> threaded(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // The threads wait here until all eight have started, so that their first calls
            // overlap instead of running one after another.
            while (ready.load() < kThreads) {
            }
            run(threaded[t]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The single-threaded run comes after the threads; run before them, it would make the first
    // calls itself and leave them nothing to build.
    Results single;
    run(single);
    const auto same = [](const auto& x, const auto& y) {
        // The comparison is byte by byte, so even a difference in the last bit or between 0 and -0
        // counts.
        return std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
    };
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(same(threaded[t].fromRgb, single.fromRgb)) << t;
        EXPECT_TRUE(same(threaded[t].fromSpectrum, single.fromSpectrum)) << t;
        EXPECT_TRUE(same(threaded[t].lch, single.lch)) << t;
        EXPECT_TRUE(same(threaded[t].fromLCh, single.fromLCh)) << t;
        EXPECT_TRUE(same(threaded[t].harmony, single.harmony)) << t;
    }
}

}  // namespace
}  // namespace mv

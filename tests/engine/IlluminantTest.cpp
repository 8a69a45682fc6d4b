/*
 * Checks how an illuminant description is filled, compared and sampled. Setting a type selects or
 * computes a spectrum, then a white point with Y of 1 and a correlated colour temperature. The
 * white is looked up where a row exists for the observer and integrated from the samples
 * otherwise, so exact comparisons mark lookups and tolerances mark integrations. The sampling
 * methods then read the stored spectrum onto a caller's grid.
 */
#include "engine/illuminant/Illuminant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mv::engine {
namespace {

// Rounding to the nearest index absorbs any error of the division: 560 nm in a 5 nm table from 300
// is index 52. The index is not checked, so the wavelength must lie within the table.
double sampleAt(const cIlluminantDescription& d, double wavelength) {
    return d.mSamples[static_cast<std::size_t>(std::lround((wavelength - d.mStart) / d.mStep))];
}

TEST(Illuminant, D50AndD65HoldThePublishedTables) {
    cIlluminantDescription d50;
    // A different observer is set first to show that SetD50 puts the default one back.
    d50.mObserver.type = kObserverCIE1964;
    d50.SetD50();
    EXPECT_EQ(d50.mObserver, ObserverTriple{});
    // 300 to 830 nm at 5 nm makes 107 samples; the D65 table below has 531 over the same range at
    // 1 nm.
    EXPECT_EQ(d50.mCount, 107);
    EXPECT_EQ(d50.mStart, 300.0);
    EXPECT_EQ(d50.mStep, 5.0);
    EXPECT_EQ(sampleAt(d50, 300), 0.02);
    EXPECT_EQ(sampleAt(d50, 560), 100.0);
    EXPECT_EQ(sampleAt(d50, 830), 74.44);
    EXPECT_EQ(d50.mWhiteX, 0.96422);
    EXPECT_EQ(d50.mWhiteY, 1.0);
    EXPECT_EQ(d50.mWhiteZ, 0.82521);
    EXPECT_EQ(d50.mCCT, 5003.0);

    cIlluminantDescription d65;
    d65.SetIlluminant(kIlluminantDaylight, 6504);
    EXPECT_EQ(d65.mCount, 531);
    EXPECT_EQ(sampleAt(d65, 300), 0.0341);
    EXPECT_EQ(sampleAt(d65, 560), 100.0);
    EXPECT_EQ(sampleAt(d65, 830), 60.3125);
    EXPECT_EQ(d65.mWhiteX, 0.95047);
    EXPECT_EQ(d65.mWhiteZ, 1.08883);
}

TEST(Illuminant, TabulatedWhitePoints) {
    struct Case { int type; double cct; int observer; double x; double z; };
    const Case cases[] = {
        {kIlluminantDaylight, 5503, 0, 0.95682, 0.92149}, {kIlluminantDaylight, 7504, 0, 0.94972, 1.22638},
        {kIlluminantDaylight, 5003, 1, 0.96720, 0.81427}, {kIlluminantDaylight, 6504, 1, 0.94811, 1.07304},
        {kIlluminantA, 0, 0, 1.09850, 0.35580},           {kIlluminantA, 0, 1, 1.11144, 0.35200},
        {kIlluminantF1, 0, 0, 0.928805, 1.037674},        {kIlluminantF2, 0, 0, 0.99186, 0.67393},
        {kIlluminantF3, 0, 0, 1.038061, 0.499366},        {kIlluminantF7, 0, 0, 0.95041, 1.08747},
        {kIlluminantF8, 0, 0, 0.964306, 0.824317},        {kIlluminantF9, 0, 0, 1.003756, 0.679367},
        {kIlluminantF10, 0, 0, 0.963768, 0.823300},       {kIlluminantF11, 0, 0, 1.00962, 0.64350},
        {kIlluminantF2, 0, 1, 1.03279, 0.69027},          {kIlluminantF7, 0, 1, 0.95792, 1.07686},
        {kIlluminantF11, 0, 1, 1.03863, 0.65607},
    };
    for (const Case& c : cases) {
        cIlluminantDescription d;
        // The observer has to be in place before the call, because the white point is chosen
        // during it.
        d.mObserver.type = c.observer;
        d.SetIlluminant(c.type, c.cct);
        EXPECT_EQ(d.mType, c.type);
        EXPECT_EQ(d.mWhiteX, c.x) << c.type << " " << c.cct << " " << c.observer;
        EXPECT_EQ(d.mWhiteY, 1.0);
        EXPECT_EQ(d.mWhiteZ, c.z) << c.type << " " << c.cct << " " << c.observer;
    }
}

TEST(Illuminant, IntegratedWhitesAgreeWithTheTables) {
    // The table's whites are integrations of the same published spectra, so an integration of
    // a lamp with a tabulated row lands next to it.
    for (const int type : {kIlluminantF2, kIlluminantF7, kIlluminantF11}) {
        cIlluminantDescription tabulated;
        tabulated.SetIlluminant(type, 0);
        cIlluminantDescription integrated;
        // The arguments are first wavelength, last wavelength and step, so 81 samples are read,
        // the length of a lamp table.
        integrated.SetSpectrum(tabulated.mSamples.data(), 380, 780, 5);
        EXPECT_EQ(integrated.mType, kIlluminantTabulated);
        EXPECT_NEAR(integrated.mWhiteX, tabulated.mWhiteX, 3e-4) << type;
        EXPECT_NEAR(integrated.mWhiteZ, tabulated.mWhiteZ, 3e-4) << type;
    }
    // Observer 2 has no rows: the lamp's white is integrated under it.
    cIlluminantDescription physiological;
    physiological.mObserver.type = kObserverCIE2006;
    physiological.SetIlluminant(kIlluminantF2, 0);
    // The inequality proves that the row of another observer was not used; the wide tolerance only
    // checks that the result is plausible.
    EXPECT_NE(physiological.mWhiteX, 0.99186);
    EXPECT_NEAR(physiological.mWhiteX, 0.99186, 0.05);
    EXPECT_EQ(physiological.mWhiteY, 1.0);
}

TEST(Illuminant, DaylightOfOtherTemperaturesRetiltsTheNearerTable) {
    cIlluminantDescription d6500;
    d6500.SetIlluminant(kIlluminantDaylight, 6500);
    EXPECT_EQ(d6500.mCount, 531);
    EXPECT_EQ(d6500.mStep, 1.0);
    EXPECT_NEAR(d6500.mWhiteX, 0.95047, 1e-3);
    EXPECT_NEAR(d6500.mWhiteZ, 1.08883, 2e-3);
    // The temperature is that of the resulting white, not a copy of the requested number, so it
    // comes close to 6500 without matching it.
    EXPECT_NE(d6500.mCCT, 6500.0);
    EXPECT_NEAR(d6500.mCCT, 6500.0, 15.0);

    cIlluminantDescription below;
    // Count and step reveal which table was taken: 107 at 5 nm is the one of D50, 531 at 1 nm the
    // one of D65. The change falls at 5750, which itself goes to D65.
    below.SetIlluminant(kIlluminantDaylight, 5749);
    EXPECT_EQ(below.mCount, 107);
    EXPECT_EQ(below.mStep, 5.0);
    cIlluminantDescription above;
    above.SetIlluminant(kIlluminantDaylight, 5750);
    EXPECT_EQ(above.mCount, 531);
    EXPECT_EQ(above.mStep, 1.0);
}

TEST(Illuminant, EqualEnergyAndNone) {
    cIlluminantDescription e;
    e.SetIlluminant(kIlluminantE, 0);
    EXPECT_EQ(e.mCount, 531);
    // ASSERT stops at the first wrong sample and so avoids up to 531 messages.
    for (const double v : e.mSamples) ASSERT_EQ(v, 100.0);
    EXPECT_NEAR(e.mWhiteX, 1.0, 1e-12);
    EXPECT_EQ(e.mWhiteY, 1.0);
    EXPECT_NEAR(e.mWhiteZ, 1.0, 1e-12);

    // Types without a spectrum end up as none with a neutral white, whatever temperature is
    // passed.
    for (const int unknown : {4, 5, 10, 11, 12, 18, 99, -1}) {
        cIlluminantDescription d;
        d.SetIlluminant(unknown, 5000);
        EXPECT_EQ(d.mType, kIlluminantNone) << unknown;
        EXPECT_FALSE(d.hasSamples());
        EXPECT_EQ(d.mWhiteX, 1.0);
        EXPECT_EQ(d.mWhiteZ, 1.0);
    }
    // A temperature of zero has no Planck curve.
    cIlluminantDescription cold;
    cold.SetIlluminant(kIlluminantBlackbody, 0.0);
    EXPECT_EQ(cold.mType, kIlluminantNone);
    EXPECT_FALSE(cold.hasSamples());

    // With no samples to read, both samplers fill the output with a flat 100, so a caller gets an
    // even spectrum and not zeros.
    const cIlluminantDescription none;
    std::vector<double> out(4, 0.0);
    none.SampleSprague(out.data(), 380, 1, 4);
    EXPECT_EQ(out, std::vector<double>(4, 100.0));
    out.assign(4, 0.0);
    none.SampleSpline(out.data(), 380, 10, 4);
    EXPECT_EQ(out, std::vector<double>(4, 100.0));
}

TEST(Illuminant, PlanckianRadiatorsComeBackAtTheirTemperature) {
    // Robertson's lines lie across the Planckian locus, so the integrated white of a blackbody
    // must return its own temperature.
    for (const double temperature : {2000.0, 2856.0, 4000.0, 6500.0, 10000.0}) {
        cIlluminantDescription d;
        d.SetIlluminant(kIlluminantBlackbody, temperature);
        EXPECT_EQ(d.mCount, 531);
        // The curve is scaled by its largest tabulated sample, wherever that falls, and not to 100
        // at 560 nm as the D50 and D65 tables are.
        EXPECT_NEAR(*std::max_element(d.mSamples.begin(), d.mSamples.end()), 100.0, 1e-12);
        EXPECT_NEAR(d.mCCT, temperature, temperature * 1e-3) << temperature;
    }
    cIlluminantDescription a;
    // Illuminant A has a fixed temperature, so the 1234 passed in must have no effect.
    a.SetIlluminant(kIlluminantA, 1234);
    EXPECT_EQ(a.mCCT, 2856.0);
}

TEST(Illuminant, LampTemperaturesAreThoseOfTheirIntegratedWhites) {
    // Nominal correlated colour temperatures of the CIE lamps (CIE 15).
    struct Case { int type; double nominal; };
    for (const Case c : {Case{kIlluminantF1, 6430}, Case{kIlluminantF2, 4230}, Case{kIlluminantF3, 3450},
                         Case{kIlluminantF7, 6500}, Case{kIlluminantF8, 5000}, Case{kIlluminantF9, 4150},
                         Case{kIlluminantF10, 5000}, Case{kIlluminantF11, 4000}}) {
        cIlluminantDescription d;
        // The temperature argument plays no part for a lamp; a meaningless 1.0 shows it.
        d.SetIlluminant(c.type, 1.0);
        EXPECT_NEAR(d.mCCT, c.nominal, c.nominal * 0.003) << c.type;
        EXPECT_EQ(d.mCount, 81);
    }
}

TEST(Illuminant, CorrelatedColorTemperatureCases) {
    double cct = -1;
    const double black[3] = {0, 0, 0};
    // Black has no chromaticity, since X + Y + Z is zero. The function still succeeds and reports
    // 5004.
    EXPECT_TRUE(CorrelatedColorTemperature(black, cct));
    EXPECT_EQ(cct, 5004.0);
    const double d65[3] = {0.95047, 1.0, 1.08883};
    EXPECT_TRUE(CorrelatedColorTemperature(d65, cct));
    EXPECT_NEAR(cct, 6504, 3);
    const double d50[3] = {0.96422, 1.0, 0.82521};
    EXPECT_TRUE(CorrelatedColorTemperature(d50, cct));
    EXPECT_NEAR(cct, 5003, 3);
    // A deep red lies beyond the last isotemperature line (below 1667 K).
    cct = 123;
    const double red[3] = {0.7, 0.3, 0.0};
    EXPECT_FALSE(CorrelatedColorTemperature(red, cct));
    EXPECT_EQ(cct, 123);
}

TEST(Illuminant, IsEqualComparesSamplesOnlyWhenBothHaveThem) {
    cIlluminantDescription a;
    a.SetIlluminant(kIlluminantDaylight, 5003);
    cIlluminantDescription b = a;
    EXPECT_TRUE(a.IsEqual(b));
    // Missing samples on one side do not count as a difference; type, temperature and observer
    // still match.
    b.mSamples.clear();
    EXPECT_TRUE(a.IsEqual(b));
    cIlluminantDescription c = a;
    c.mSamples[3] += 1.0;
    EXPECT_FALSE(a.IsEqual(c));
    cIlluminantDescription d = a;
    d.mCCT += 1.0;
    EXPECT_FALSE(a.IsEqual(d));
    d = a;
    // The white point takes no part in the comparison. It stays altered for the next check, so
    // only the observer's age can make that one fail.
    d.mWhiteX = 7.0;
    EXPECT_TRUE(a.IsEqual(d));
    d.mObserver.age = 40.0;
    EXPECT_FALSE(a.IsEqual(d));
}

TEST(Illuminant, SamplingMethods) {
    cIlluminantDescription d50;
    d50.SetD50();
    std::vector<double> sprague(471), lagrange(471);
    d50.SampleSprague(sprague.data(), 360, 1, 471);
    d50.SampleLagrange(lagrange.data(), 360, 1, 471);
    // Steps of 5 nm visit the nodes of the D50 table, where both methods must return the tabulated
    // values.
    for (int w = 360; w <= 830; w += 5) {
        EXPECT_DOUBLE_EQ(sprague[w - 360], sampleAt(d50, w));
        EXPECT_NEAR(lagrange[w - 360], sampleAt(d50, w), 1e-9);
    }
    std::vector<double> untouched(5, -1.0);
    // 361 nm lies between two nodes of the 5 nm table; the request is refused and the output is
    // not written.
    d50.SampleSprague(untouched.data(), 361, 1, 5);
    EXPECT_EQ(untouched, std::vector<double>(5, -1.0));

    // A straight SPD needs no band-pass correction; beyond its range the spline gives 0.
    std::vector<double> line(41);
    for (int i = 0; i < 41; ++i) line[i] = 20.0 + i;
    cIlluminantDescription straight;
    straight.SetSpectrum(line.data(), 380, 780, 10);
    std::vector<double> coarse(11);
    straight.SampleSpline(coarse.data(), 380, 40, 11);
    // The line rises by 1 per 10 nm, hence by 4 for each 40 nm step.
    for (int k = 0; k <= 10; ++k) EXPECT_NEAR(coarse[k], 20.0 + 4.0 * k, 1e-9);
    std::vector<double> fine(3);
    // The grid starts 5 nm before the table, so the first value is outside and the second falls on
    // its first node.
    straight.SampleSpline(fine.data(), 375, 5, 3);
    EXPECT_EQ(fine[0], 0.0);
    EXPECT_DOUBLE_EQ(fine[1], 20.0);
    // A wider grid takes the table's detail between its points into account.
    cIlluminantDescription d65;
    d65.SetIlluminant(kIlluminantDaylight, 6504);
    std::vector<double> corrected(48);
    d65.SampleSpline(corrected.data(), 360, 10, 48);
    double plain = 0.0;
    d65.SampleSpline(&plain, 450, 1, 1);
    // Index 9 is 450 nm, the same wavelength as the plain sample. The two must differ because the
    // sampling step takes part in the result, not just the position.
    EXPECT_NE(corrected[9], plain);
    EXPECT_NEAR(corrected[9], plain, 5.0);
}

}  // namespace
}  // namespace mv::engine

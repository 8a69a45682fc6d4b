/*
 * Samples the observer functions on wavelength grids given as start, step and count, and builds
 * the three-channel table of the physiological observer. The grid functions fill a collection and
 * report the first and last index they cover; trimming narrows that span to the positive values.
 * The table depends on field size and age as well as on the observer type.
 */
#include "engine/illuminant/Observer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv::engine {
namespace {

TEST(Observer, FunctionsOnAGridAreTheTablesWithZeroBeyondThem) {
    cDataCollection out;
    int first = -1;
    int last = -1;
    // The grid runs from 360 to 360 + 47 * 10 = 830 nm. Without trimming, the reported span is the
    // whole grid, zeros included.
    ASSERT_TRUE(GetObserverZBar(ObserverTriple{}, out, 360, 10, 48, first, last, false));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 47);
    ASSERT_EQ(out.mItemSize, 48);
    for (int i = 29; i < 48; ++i) EXPECT_EQ(out[i], 0.0) << 360 + 10 * i;  // from 650 nm
    EXPECT_GT(out[28], 0.0);

    ASSERT_TRUE(GetObserverYBar(ObserverTriple{}, out, 555, 1, 1, first, last, false));
    EXPECT_EQ(out[0], 1.0);
    ObserverTriple tenDegree;
    tenDegree.type = kObserverCIE1964;
    ASSERT_TRUE(GetObserverZBar(tenDegree, out, 550, 10, 3, first, last, false));
    EXPECT_GT(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);  // from 560 nm

    // An unknown observer type must fail without touching the output, so a value from the previous
    // call is kept for comparison.
    const double before = out[0];
    ObserverTriple unknown;
    unknown.type = 3;
    EXPECT_FALSE(GetObserverXBar(unknown, out, 360, 1, 10, first, last, false));
    EXPECT_EQ(out[0], before);
}

TEST(Observer, TrimmingKeepsThePositiveSpan) {
    cDataCollection out;
    int first = -1;
    int last = -1;
    ASSERT_TRUE(GetObserverXBar(ObserverTriple{}, out, 300, 1, 601, first, last, true));
    // Outside the table the end intervals extend linearly until they reach zero: x-bar from
    // 1.299e-4 at 360 nm rising by 1.59e-5 per nm stays positive down to 352 nm.
    EXPECT_EQ(first, 52);
    EXPECT_EQ(last, 543);
    // 543 - 52 + 1 = 492 values remain. Item 0 now belongs to 352 nm, which puts 360 nm at item 8.
    EXPECT_EQ(out.mItemSize, 492);
    EXPECT_GT(out[0], 0.0);
    EXPECT_NEAR(out[8], 0.0001299, 1e-12);  // 360 nm
    ASSERT_TRUE(GetObserverZBar(ObserverTriple{}, out, 300, 1, 601, first, last, true));
    EXPECT_EQ(last, 349);   // 649 nm
}

TEST(Observer, PhysiologicalObserver) {
    ObserverTriple standard;
    standard.type = kObserverCIE2006;
    cMatrixDC cmfs;
    ASSERT_TRUE(BuildObserverCMFs(standard, cmfs));
    // 79 rows in 5 nm steps cover 390 to 390 + 5 * 78 = 780 nm.
    ASSERT_EQ(cmfs.mNumItems, 79);
    ASSERT_EQ(cmfs.mItemSize, 3);
    auto peak = [&](int channel) {
        int best = 0;
        for (int i = 1; i < 79; ++i) {
            if (cmfs(i, channel) > cmfs(best, channel)) best = i;
        }
        return 390 + 5 * best;
    };
    EXPECT_GE(peak(1), 545);
    EXPECT_LE(peak(1), 560);
    EXPECT_GE(peak(2), 440);
    EXPECT_LE(peak(2), 450);
    // z-bar is the normalised S cone itself.
    EXPECT_NEAR(cmfs.maxColumns().GetItem(0, 2), 1.0, 1e-12);
    EXPECT_EQ(cmfs(79 - 1, 2), 0.0);

    // Compares exactly, without a tolerance, so even a tiny change in a parameter's effect counts
    // as a difference.
    auto same = [](ObserverTriple a, ObserverTriple b) {
        cMatrixDC ma, mb;
        BuildObserverCMFs(a, ma);
        BuildObserverCMFs(b, mb);
        for (int i = 0; i < 79 * 3; ++i) {
            if (ma[i] != mb[i]) return false;
        }
        return true;
    };
    // Field sizes are limited to 1 to 10 degrees: 0.5 acts as 1 and 12 as 10. That 1 and 10 differ
    // shows the size is not simply ignored.
    ObserverTriple small = standard, one = standard, large = standard, ten = standard;
    small.fieldSize = 0.5;
    one.fieldSize = 1.0;
    large.fieldSize = 12.0;
    ten.fieldSize = 10.0;
    EXPECT_TRUE(same(small, one));
    EXPECT_TRUE(same(large, ten));
    EXPECT_FALSE(same(one, ten));
    ObserverTriple sixty = standard, sixtyOne = standard;
    sixty.age = 60;
    sixtyOne.age = 61;
    EXPECT_FALSE(same(sixty, sixtyOne));
}

}  // namespace
}  // namespace mv::engine

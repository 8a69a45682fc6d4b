/*
 * Checks the Sprague and Lagrange routines that carry values between evenly spaced wavelength
 * grids. One direction interpolates a coarse table onto a fine grid, the other distributes fine
 * values back into coarse weights. Calls give start, step and count of the source grid, then of
 * the target grid, and return 1 on success or 0 on refusal. Expected values come from polynomials
 * tabulated at the coarse nodes.
 */
#include "engine/numerics/Lagrange.h"
#include "engine/numerics/Sprague.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace mv::engine {
namespace {

double quadratic(double wavelength) {
    const double t = wavelength - 500.0;
    return 0.5 + 0.01 * t - 1e-4 * t * t;
}

double line(double wavelength) { return 0.5 + 0.01 * (wavelength - 500.0); }

std::vector<double> tabulate(double (*f)(double), int start, int step, int count) {
    std::vector<double> values(count);
    // The wavelength is formed in integers, so the nodes carry no accumulated rounding.
    for (int i = 0; i < count; ++i) values[i] = f(start + i * step);
    return values;
}

TEST(Sprague, InterpolatesToOneNanometreAndHoldsTheEnds) {
    for (const int step : {10, 5}) {
        // Both tables end at 780 nm: 41 nodes at 10 nm, 81 at 5 nm.
        const int n = 400 / step + 1;
        const std::vector<double> y = tabulate(quadratic, 380, step, n);
        const std::vector<double> straight = tabulate(line, 380, step, n);
        // 471 values at 1 nm run from 360 to 830, past the table on both sides.
        std::vector<double> out(471), outStraight(471);
        ASSERT_EQ(SpragueInterpolate(380, step, n, 360, 1, 471, y.data(), out.data()), 1);
        ASSERT_EQ(SpragueInterpolate(380, step, n, 360, 1, 471, straight.data(), outStraight.data()), 1);
        for (int i = 0; i < 471; ++i) {
            const int wavelength = 360 + i;
            if (wavelength < 380) {
                EXPECT_EQ(out[i], y.front());
            } else if (wavelength >= 780) {
                EXPECT_EQ(out[i], y.back());
            } else {
                // The boundary nodes extrapolate lines exactly; away from the ends, where all six
                // nodes are tabulated, Sprague's quintic reproduces a quadratic.
                EXPECT_NEAR(outStraight[i], line(wavelength), 1e-12) << wavelength;
                // The six nodes reach two intervals beyond the one being filled. At 10 nm the last
                // wavelength tested is 759, which uses nodes 730 to 780.
                if (wavelength >= 380 + 2 * step && wavelength < 780 - 2 * step) {
                    EXPECT_NEAR(out[i], quadratic(wavelength), 1e-9) << wavelength;
                }
                if ((wavelength - 380) % step == 0) {
                    EXPECT_DOUBLE_EQ(out[i], y[(wavelength - 380) / step]);
                }
            }
        }
    }
}

TEST(Sprague, RejectsOtherStepsAndShortTables) {
    const std::vector<double> y(21, 1.0);
    std::vector<double> out(10, -1.0);
    EXPECT_EQ(SpragueInterpolate(380, 20, 21, 380, 1, 10, y.data(), out.data()), 0);
    EXPECT_EQ(SpragueInterpolate(380, 10, 21, 380, 2, 10, y.data(), out.data()), 0);
    // Five nodes are one short of the six that the quintic needs.
    EXPECT_EQ(SpragueInterpolate(380, 10, 5, 380, 1, 10, y.data(), out.data()), 0);
    EXPECT_EQ(out, std::vector<double>(10, -1.0));
    // A refused distribution still clears its output, whereas a refused interpolation leaves it
    // alone.
    EXPECT_EQ(SpragueDistribute(380, 2, 5, 380, 10, 10, y.data(), out.data()), 0);
    EXPECT_EQ(out, std::vector<double>(10, 0.0));
}

TEST(Sprague, DistributeIsTheExactTransposeOfInterpolate) {
    constexpr int coarseCount = 36;  // 380..730 at 10 nm
    constexpr int fineCount = 471;   // 360..830 at 1 nm
    std::vector<double> coarse(coarseCount), fine(fineCount);
    // Uneven but positive patterns keep the sums well away from zero, so a relative tolerance
    // makes sense.
    for (int i = 0; i < coarseCount; ++i) coarse[i] = 0.3 + 0.2 * ((i * 7) % 5);
    for (int i = 0; i < fineCount; ++i) fine[i] = 1.0 + 0.1 * ((i * 13) % 11);

    std::vector<double> interpolated(fineCount), weights(coarseCount);
    ASSERT_EQ(SpragueInterpolate(380, 10, coarseCount, 360, 1, fineCount, coarse.data(), interpolated.data()), 1);
    ASSERT_EQ(SpragueDistribute(360, 1, fineCount, 380, 10, coarseCount, fine.data(), weights.data()), 1);
    // For a matrix S and its transpose, fine · (S coarse) equals (S' fine) · coarse.
    const double left = std::inner_product(fine.begin(), fine.end(), interpolated.begin(), 0.0);
    const double right = std::inner_product(weights.begin(), weights.end(), coarse.begin(), 0.0);
    EXPECT_NEAR(left, right, 1e-9 * left);

    const std::vector<double> ones(fineCount, 1.0);
    SpragueDistribute(360, 1, fineCount, 380, 10, coarseCount, ones.data(), weights.data());
    // The interpolation weights at one wavelength add up to one, so 471 ones must total 471
    // however they are shared out.
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0), fineCount, 1e-9);
    // The 1 nm values up to 380 nm all land in the first weight, those from 730 nm in the last.
    EXPECT_GT(weights.front(), 20.0);
    // 101 whole values lie from 730 to 830 nm, against 21 from 360 to 380.
    EXPECT_GT(weights.back(), 100.0);
}

TEST(Lagrange, ResampleReproducesCubicsAndSlidesAtTheEnds) {
    auto cubic = [](double w) {
        const double t = (w - 500.0) / 100.0;
        return 1.0 + t - 2.0 * t * t + 0.5 * t * t * t;
    };
    std::vector<double> y(41);
    for (int i = 0; i < 41; ++i) y[i] = cubic(380 + 10 * i);
    std::vector<double> out(421);
    // Degree 3 uses four nodes, enough to reproduce a cubic even in the end intervals.
    ASSERT_EQ(LagrangeResample(380, 10, 41, 370, 1, 421, 3, y.data(), out.data()), 1);
    for (int i = 0; i < 421; ++i) {
        const int wavelength = 370 + i;
        const double expected = wavelength < 380 ? y.front() : wavelength > 780 ? y.back() : cubic(wavelength);
        EXPECT_NEAR(out[i], expected, 1e-12) << wavelength;
    }
    // Three nodes cannot carry degree 3, and degree 0 is refused as well.
    EXPECT_EQ(LagrangeResample(380, 10, 3, 380, 1, 5, 3, y.data(), out.data()), 0);
    EXPECT_EQ(LagrangeResample(380, 10, 41, 380, 1, 5, 0, y.data(), out.data()), 0);
}

TEST(Lagrange, DistributeKeepsTheTotalAndFoldsTheEnds) {
    const std::vector<double> ones(471, 1.0);
    std::vector<double> weights(36);
    ASSERT_EQ(LagrangeDistribute(360, 1, 471, 380, 10, 36, 3, ones.data(), weights.data()), 1);
    EXPECT_NEAR(std::accumulate(weights.begin(), weights.end(), 0.0), 471.0, 1e-9);
    EXPECT_EQ(LagrangeDistribute(360, 1, 471, 380, 10, 3, 3, ones.data(), weights.data()), 0);
}

}  // namespace
}  // namespace mv::engine

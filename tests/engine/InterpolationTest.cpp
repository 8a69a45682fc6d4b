/*
 * Checks the one-dimensional interpolators, the resampler that chooses among them and the
 * index-carrying heap sort. The splines work in two stages: a setup turns the table into slopes or
 * second derivatives, and an evaluation needs that array together with the same table. Expected
 * values come from curves a method must reproduce, from a second implementation or from
 * hand-worked tables. Bad tables, points outside the range and very short tables are covered too,
 * since the routines answer them differently.
 */
#include "engine/numerics/BSpline.h"
#include "engine/numerics/CubicSpline.h"
#include "engine/numerics/HeapSort.h"
#include "engine/numerics/HermiteSpline.h"
#include "engine/numerics/LinearInterpolation.h"
#include "engine/numerics/ResampleCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mv::engine {
namespace {

TEST(InterpolateLinear, InsideOutsideAndDegenerateTables) {
    const double x[] = {0, 1, 3};
    const double y[] = {1, 3, 4};
    struct Case { double at; double expected; };
    // Outside the table the end segments are extended: slope 2 gives -1 at -1, and slope 0.5 gives
    // 4 + 2 * 0.5 = 5 at 5.
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{3, 4}, Case{2, 3.5}, Case{-1, -1}, Case{5, 5}}) {
        double out = -99;
        InterpolateLinear(x, y, 3, c.at, &out);
        EXPECT_DOUBLE_EQ(out, c.expected) << "at " << c.at;
    }
    const double duplicate[] = {0, 1, 1};
    double out = -99;
    // An interval of zero width gives 0 and no division by zero.
    InterpolateLinear(duplicate, y, 3, 1.0, &out);
    EXPECT_EQ(out, 0.0);
    // A single point is taken as a constant, so 7.0 also returns its value.
    InterpolateLinear(x, y, 1, 7.0, &out);
    EXPECT_EQ(out, 1.0);
}

TEST(HermiteSpline, RejectsBadTablesWithoutWriting) {
    const double x[] = {0, 1, 1};
    const double y[] = {0, 1, 2};
    double d[3];
    double fe = -99;
    const double at = 0.5;
    // The codes tell the causes apart: -3 for x values that do not increase, -1 for fewer than two
    // points, -4 for no positions to evaluate.
    EXPECT_EQ(SplineSetup(3, x, y, d), -3);
    // Setup has failed and d holds no usable slopes, so evaluation has to check the table itself
    // before relying on them.
    EXPECT_EQ(SplineEvaluate(3, x, y, d, 1, &at, &fe), -3);
    EXPECT_EQ(fe, -99);
    const double good[] = {0, 1, 2};
    EXPECT_EQ(SplineSetup(1, good, y, d), -1);
    ASSERT_EQ(SplineSetup(3, good, y, d), 0);
    EXPECT_EQ(SplineEvaluate(3, good, y, d, 0, &at, &fe), -4);
    EXPECT_EQ(SplineEvaluateMulti(1, good, y, d, 1, &at, &fe, 1), -1);
}

TEST(HermiteSpline, ExactAtKnotsMonotoneAndLinearOutside) {
    const double x[] = {0, 1, 2, 3};
    // An ordinary cubic spline would swing below 0 and above 1 around this jump; a monotone one
    // must not.
    const double step[] = {0, 0, 1, 1};
    double d[4];
    ASSERT_EQ(SplineSetup(4, x, step, d), 0);
    std::vector<double> xe, fe(301);
    for (int i = 0; i <= 300; ++i) xe.push_back(i / 100.0);
    ASSERT_EQ(SplineEvaluate(4, x, step, d, 301, xe.data(), fe.data()), 0);
    for (int i = 0; i <= 300; ++i) {
        EXPECT_GE(fe[i], 0.0);
        EXPECT_LE(fe[i], 1.0);
        if (i > 0) {
            EXPECT_GE(fe[i], fe[i - 1]);
        }
        // Every hundredth position is a knot, so i / 100 is its index in the table.
        if (i % 100 == 0) {
            EXPECT_DOUBLE_EQ(fe[i], step[i / 100]);
        }
    }
    // A line stays a line, also beyond the table.
    const double line[] = {1, 3, 5, 7};
    ASSERT_EQ(SplineSetup(4, x, line, d), 0);
    const double outside[] = {-1, 1.25, 4};
    double values[3];
    SplineEvaluate(4, x, line, d, 3, outside, values);
    EXPECT_DOUBLE_EQ(values[0], -1.0);
    EXPECT_DOUBLE_EQ(values[1], 3.5);
    EXPECT_DOUBLE_EQ(values[2], 9.0);
}

TEST(HermiteSpline, MultiCurveMatchesSingleCurves) {
    const double x[] = {0, 1, 2.5, 4, 5};
    const double a[] = {0, 2, 1, 3, 3.5};
    const double b[] = {5, 4, 4, 1, 0};
    std::vector<double> both;
    // The curves are interleaved point by point, a0 b0 a1 b1 and so on. Slopes and results use the
    // same layout, which is why fm is read at 2 * i and 2 * i + 1.
    for (int i = 0; i < 5; ++i) {
        both.push_back(a[i]);
        both.push_back(b[i]);
    }
    double dm[10], da[5], db[5];
    ASSERT_EQ(SplineSetupMulti(5, x, both.data(), dm, 2), 0);
    SplineSetup(5, x, a, da);
    SplineSetup(5, x, b, db);
    const double xe[] = {0.3, 2.0, 4.9};
    double fm[6], fa[3], fb[3];
    ASSERT_EQ(SplineEvaluateMulti(5, x, both.data(), dm, 3, xe, fm, 2), 0);
    SplineEvaluate(5, x, a, da, 3, xe, fa);
    SplineEvaluate(5, x, b, db, 3, xe, fb);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(fm[2 * i], fa[i]);
        EXPECT_DOUBLE_EQ(fm[2 * i + 1], fb[i]);
    }
}

TEST(CubicSpline, ClampedSplineReproducesACubic) {
    const double x[] = {0, 1, 2, 3};
    const double y[] = {0, 1, 8, 27};
    double y2[4];
    // The end slopes 0 and 27 are those of x cubed, 3 * x * x, at 0 and 3. With them the spline
    // has to be the cubic itself.
    SplineSecondDerivatives(x, y, 4, 0.0, 27.0, y2);
    for (const double at : {0.5, 1.5, 2.25, 3.0}) {
        double out = 0;
        SplineInterpolate(x, y, y2, 4, at, &out);
        EXPECT_NEAR(out, at * at * at, 1e-9) << at;
    }
    double out = 0;
    SplineInterpolate(x, y, y2, 4, 4.0, &out);
    EXPECT_DOUBLE_EQ(out, 46.0);  // the line through the last two points
    const double duplicate[] = {0, 1, 1};
    SplineInterpolate(duplicate, y, y2, 3, 1.0, &out);
    EXPECT_EQ(out, 0.0);
}

TEST(SlopeSpline, IsTheHermiteCubicOfItsSlopes) {
    const double x[] = {0, 1, 2.5, 4};
    const double y[] = {0, 2, 3, 3.5};
    double d[4];
    SlopeSplineSetup(x, y, 4, d);
    // Harmonic means of the secants 2, 2/3 and 1/3.
    EXPECT_DOUBLE_EQ(d[1], 1.0);
    EXPECT_DOUBLE_EQ(d[2], 4.0 / 9.0);
    // One position in each of the three intervals.
    for (const double at : {0.25, 1.7, 3.1}) {
        const int lo = at < 1 ? 0 : at < 2.5 ? 1 : 2;
        const double h = x[lo + 1] - x[lo];
        const double t = (at - x[lo]) / h;
        // The cubic Hermite basis with the knot slopes d.
        const double hermite = (2 * t * t * t - 3 * t * t + 1) * y[lo] + (t * t * t - 2 * t * t + t) * h * d[lo] +
                               (-2 * t * t * t + 3 * t * t) * y[lo + 1] + (t * t * t - t * t) * h * d[lo + 1];
        double out = 0;
        SlopeSplineInterpolate(x, y, d, 4, at, &out);
        EXPECT_NEAR(out, hermite, 1e-9) << at;
    }
}

TEST(BSpline, IsTheNaturalInterpolatingSpline) {
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 2};
    // The second argument is the order, 4 for a cubic; the second argument of Evaluate is the
    // derivative.
    const cBSpline line(3, 4, x, y);
    struct Case { double at; double expected; };
    // The last knot still belongs to the spline, but beyond either end the value is 0 and nothing
    // is extrapolated.
    for (const Case c : {Case{0, 0}, Case{1.5, 1.5}, Case{2, 2}, Case{2.5, 0}, Case{-0.5, 0}}) {
        EXPECT_NEAR(line.Evaluate(c.at, 0), c.expected, 1e-12) << c.at;
    }
    // A cubic has no fourth derivative left.
    EXPECT_EQ(line.Evaluate(1.0, 4), 0.0);
    EXPECT_NEAR(line.Evaluate(0.5, 1), 1.0, 1e-12);

    const double xs[] = {0, 1, 2, 4, 5};
    const double ys[] = {1, 3, 2, 4, 0};
    const cBSpline spline(5, 4, xs, ys);
    double y2[5];
    // Natural ends have zero second derivative. The two classes of spline are computed in
    // different ways, so agreement on uneven knots checks both.
    SplineSecondDerivatives(xs, ys, 5, kNaturalSplineEnd, kNaturalSplineEnd, y2);
    for (const double at : {0.0, 0.5, 1.0, 3.0, 4.75, 5.0}) {
        double natural = 0;
        SplineInterpolate(xs, ys, y2, 5, at, &natural);
        EXPECT_NEAR(spline.Evaluate(at, 0), natural, 1e-9) << at;
    }
}

TEST(ResampleCurve, DispatchesByMethodAndClamps) {
    std::vector<double> x, y;
    for (int i = 0; i <= 40; ++i) {
        x.push_back(380 + 10 * i);
        y.push_back(std::sin(i * 0.3));
    }
    std::vector<double> byFour(81), byThree(81);
    // Method 4 picks another method by the size of the table: with 41 points it matches method 3,
    // with the 6 points below it matches method 0.
    ResampleCurve(4, x.data(), y.data(), 41, 380, 780, -10, 10, 81, byFour.data());
    ResampleCurve(3, x.data(), y.data(), 41, 380, 780, -10, 10, 81, byThree.data());
    EXPECT_EQ(byFour, byThree);
    // 81 positions over 400 nm are 5 nm apart, so the second lies midway between two table points,
    // where a linear result is their mean.
    EXPECT_DOUBLE_EQ(byFour[1], 0.5 * (y[0] + y[1]));

    const double sx[] = {0, 1, 2, 3, 4, 5};
    const double sy[] = {0, 1, 0, 1, 0, 1};
    std::vector<double> spline(11), natural(11);
    ResampleCurve(4, sx, sy, 6, 0, 5, -10, 10, 11, spline.data());
    ResampleCurve(0, sx, sy, 6, 0, 5, -10, 10, 11, natural.data());
    EXPECT_EQ(spline, natural);
    EXPECT_NE(spline[1], 0.5);

    std::vector<double> untouched(3, -7.0);
    // An unknown method leaves the output alone.
    ResampleCurve(7, sx, sy, 6, 0, 5, -10, 10, 3, untouched.data());
    EXPECT_EQ(untouched, std::vector<double>(3, -7.0));

    std::vector<double> clamped(5);
    ResampleCurve(1, sx, sy, 6, -2, 6, 0.25, 0.75, 5, clamped.data());
    EXPECT_EQ(clamped.front(), 0.25);  // left of the table: y0 = 0, clamped
    EXPECT_EQ(clamped.back(), 0.75);   // right of it: 1, clamped
    double single = 0;
    // One output position has no spacing to compute; the value is taken at the start, x = 3, where
    // the table holds 1.
    ResampleCurve(2, sx, sy, 6, 3, 9, -10, 10, 1, &single);
    EXPECT_NEAR(single, 1.0, 1e-12);
}

TEST(HeapSort, CarriesTheIndexInBothDirections) {
    std::vector<double> values = {3, 1, 4, 1.5, 9, 2, 6};
    std::vector<int> index = {0, 1, 2, 3, 4, 5, 6};
    HeapSortWithIndex(7, values.data(), index.data());
    EXPECT_EQ(values, (std::vector<double>{1, 1.5, 2, 3, 4, 6, 9}));
    EXPECT_EQ(index, (std::vector<int>{1, 3, 5, 0, 2, 6, 4}));
    // The index keeps naming the original positions through a second sort: 9 started at position 4
    // and carries that 4 to the front.
    HeapSortWithIndexDescending(7, values.data(), index.data());
    EXPECT_EQ(values, (std::vector<double>{9, 6, 4, 3, 2, 1.5, 1}));
    EXPECT_EQ(index, (std::vector<int>{4, 6, 2, 0, 5, 3, 1}));
}

// Tables of one point or none reach these routines only through a caller's mistake: they must
// answer without reading past the table.
TEST(Interpolation, EmptyAndOnePointTablesStayInBounds) {
    const double x[] = {2.0};
    const double y[] = {5.0};
    for (int n : {0, 1}) {
        double out = -7.0;
        InterpolateLinear(x, y, n, 2.0, &out);
        // An empty table leaves the output unwritten, while one point supplies its value.
        EXPECT_EQ(out, n == 0 ? -7.0 : 5.0) << n;
        // There is room for one slope only, so setup must refuse before it writes a second.
        double d[1] = {0};
        EXPECT_EQ(SplineSetup(n, x, y, d), -1) << n;
        for (int method = 0; method <= 4; ++method) {
            std::vector<double> resampled(3, -7.0);
            // The return value is 0 both when the output is filled and when it is left alone, so
            // it does not tell the two apart.
            EXPECT_EQ(ResampleCurve(method, x, y, n, 1.0, 3.0, -10, 10, 3, resampled.data()), 0);
            if (n == 0) {
                EXPECT_EQ(resampled, std::vector<double>(3, -7.0)) << method;
            } else {
                EXPECT_EQ(resampled.front(), 5.0) << method;
                EXPECT_EQ(resampled.back(), 5.0) << method;
            }
        }
        double values[1] = {3.0};
        int index[1] = {0};
        HeapSortWithIndex(n, values, index);
        HeapSortWithIndexDescending(n, values, index);
        EXPECT_EQ(values[0], 3.0);
        EXPECT_EQ(index[0], 0);
    }
    const cBSpline single(1, 4, x, y);
    // With one point the B-spline gives 0 even at that point, unlike the resampler, which repeats
    // the value.
    EXPECT_EQ(single.Evaluate(2.0, 0), 0.0);
}

}  // namespace
}  // namespace mv::engine

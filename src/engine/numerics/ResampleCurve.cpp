/*
 * Evaluates one interpolant at evenly spaced points and clamps each result. The method decides the
 * setup: two splines fill a work array, the B-spline builds an object, and each ends up behind one
 * callable, so a single loop serves them all. That loop handles points outside the table itself,
 * so the interpolant is called only for points within it.
 */
#include "engine/numerics/ResampleCurve.h"

#include "engine/numerics/BSpline.h"
#include "engine/numerics/CubicSpline.h"
#include "engine/numerics/LinearInterpolation.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace mv::engine {

int ResampleCurve(int method, const double* x, const double* y, int n, double from, double to,
                  double min, double max, int count, double* out) {
    if (method == kResampleLinearOrSpline) {
        method = n > 6 ? kResampleLinear : kResampleNaturalSpline;
    }
    if (n < 1) return 0;
    // The interpolant is prepared once per call, not per point.
    std::vector<double> work(n, 0.0);
    std::unique_ptr<cBSpline> bspline;
    // The lambdas capture by reference, so work, bspline and the caller's table must outlive the
    // loop.
    std::function<double(double)> interpolant;
    switch (method) {
        case kResampleNaturalSpline:
            SplineSecondDerivatives(x, y, n, kNaturalSplineEnd, kNaturalSplineEnd, work.data());
            interpolant = [&](double at) {
                double v = 0.0;
                SplineInterpolate(x, y, work.data(), n, at, &v);
                return v;
            };
            break;
        case kResampleSlopeSpline:
            SlopeSplineSetup(x, y, n, work.data());
            interpolant = [&](double at) {
                double v = 0.0;
                SlopeSplineInterpolate(x, y, work.data(), n, at, &v);
                return v;
            };
            break;
        case kResampleBSpline:
            bspline = std::make_unique<cBSpline>(n, 4, x, y);
            interpolant = [&](double at) { return bspline->Evaluate(at, 0); };
            break;
        case kResampleLinear:
            interpolant = [&](double at) {
                double v = 0.0;
                InterpolateLinear(x, y, n, at, &v);
                return v;
            };
            break;
        default:
            return 0;
    }
    for (int j = 0; j < count; ++j) {
        // A single point takes from, as count - 1 would divide by 0. From 400 to 700 with count 4,
        // j = 1 gives 400 + 300 * 1 / 3 = 500.
        const double r = count == 1 ? from : from + (to - from) * j / (count - 1);
        const double value = r < x[0] ? y[0] : r > x[n - 1] ? y[n - 1] : interpolant(r);
        // The upper limit is applied last, so max wins when min exceeds it.
        out[j] = std::min(std::max(value, min), max);
    }
    return 0;
}

}  // namespace mv::engine

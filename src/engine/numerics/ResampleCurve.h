#pragma once

namespace mv::engine {

// Interpolation methods of ResampleCurve.
enum ResampleMethod {
    kResampleNaturalSpline = 0,
    kResampleSlopeSpline = 1,
    kResampleBSpline = 2,
    kResampleLinear = 3,
    // Linear for more than six points, else the natural spline.
    kResampleLinearOrSpline = 4,
};

// Resamples the table (x, y) of n points at count points evenly spread from `from` to `to`: points
// outside the table take its end values, the others the method's interpolant; every value written
// is clamped to [min, max]. An unknown method writes nothing. Always 0.
int ResampleCurve(int method, const double* x, const double* y, int n, double from, double to,
                  double min, double max, int count, double* out);

}  // namespace mv::engine

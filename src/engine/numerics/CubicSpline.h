// Cubic splines through tabulated points: the classic spline with given end slopes, and the
// slope spline whose knot slopes are harmonic means of the neighbouring secants.
#pragma once

namespace mv::engine {

// An end slope above this marks a natural end (second derivative 0); callers pass 1e30.
inline constexpr double kNaturalSplineEnd = 1e30;

// Second derivatives y2 (n values) of the spline through (x, y) with the given end slopes.
void SplineSecondDerivatives(const double* x, const double* y, int n, double slopeFirst,
                             double slopeLast, double* y2);
// The spline at the point at; outside the table the line through the two points of that end.
// A zero-width interval gives 0.
void SplineInterpolate(const double* x, const double* y, const double* y2, int n, double at,
                       double* out);

// Knot slopes d (n values) of the slope spline.
void SlopeSplineSetup(const double* x, const double* y, int n, double* d);
// The slope spline at the point at (the end intervals extend outside the table).
void SlopeSplineInterpolate(const double* x, const double* y, const double* d, int n, double at,
                            double* out);

}  // namespace mv::engine

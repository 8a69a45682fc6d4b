// Monotone piecewise cubic Hermite interpolation (Fritsch-Butland slopes with Brodlie's
// weighting): monotone data stay monotone, with no overshoot.
#pragma once

namespace mv::engine {

inline constexpr int kSplineTooFewPoints = -1;
inline constexpr int kSplineNotIncreasing = -3;
inline constexpr int kSplineNoEvaluationPoints = -4;

// Slopes d (n values) of the curve through (x, y): 0, -1 (n < 2) or -3 (x not strictly increasing).
int SplineSetup(int n, const double* x, const double* y, double* d);
// The curve at the ne points xe into fe; points outside the table extend the end intervals' cubics.
// 0, -1 (n < 2), -3 (x not strictly increasing) or -4 (ne < 1).
int SplineEvaluate(int n, const double* x, const double* y, const double* d, int ne,
                   const double* xe, double* fe);
// The same for m curves stored row-major on one abscissa (curve c at point i at i * m + c),
// without the argument checks beyond n < 2 of the set-up.
int SplineSetupMulti(int n, const double* x, const double* y, double* d, int m);
int SplineEvaluateMulti(int n, const double* x, const double* y, const double* d, int ne,
                        const double* xe, double* fe, int m);

}  // namespace mv::engine

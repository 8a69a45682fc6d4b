/*
 * Fits and evaluates two kinds of cubic spline, each through a set-up that computes one value per
 * knot and an interpolation that reads it with the same x and y. The first kind solves a
 * tridiagonal system for second derivatives, so one changed point affects the whole curve. The
 * second takes its slopes from nearby secants, so a change stays local. No state is kept; the
 * caller owns the arrays.
 */
#include "engine/numerics/CubicSpline.h"

#include "engine/numerics/Bisection.h"

#include <vector>

namespace mv::engine {

namespace {

// The truncated decimals of 1/6 and 4/3 that the tabulated results were made with.
constexpr double kSixth = 0.16666666667;
constexpr double kFourThirds = 1.33333333333;

}  // namespace

void SplineSecondDerivatives(const double* x, const double* y, int n, double slopeFirst,
                             double slopeLast, double* y2) {
    if (n < 2) {
        if (n == 1) y2[0] = 0.0;
        return;
    }
    std::vector<double> u(n, 0.0);
    if (slopeFirst > 0.99e30) {
        y2[0] = u[0] = 0.0;
    } else {
        y2[0] = -0.5;
        u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slopeFirst);
    }
    // Forward elimination: until the back substitution, y2 holds the factor of the next unknown
    // and u the right-hand side. With x increasing, p stays above 1. For (0, 0), (1, 1), (2, 0)
    // with natural ends, sig = 0.5, p = 2, y2[1] = -0.25 and u[1] = -3, which ends as the second
    // derivative -3.
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0;
    double un = 0.0;
    if (slopeLast <= 0.99e30) {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) *
             (slopeLast - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    // Runs downward because each value needs the finished one to its right.
    for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

void SplineInterpolate(const double* x, const double* y, const double* y2, int n, double at,
                       double* out) {
    if (n < 2) {
        if (n == 1) *out = y[0];
        return;
    }
    if (at < x[0] || at > x[n - 1]) {
        const int lo = at < x[0] ? 0 : n - 2;
        const double h = x[lo + 1] - x[lo];
        *out = h == 0.0 ? 0.0 : y[lo] + (at - x[lo]) * (y[lo + 1] - y[lo]) / h;
        return;
    }
    const int lo = FindInterval(x, n, at);
    const int hi = lo + 1;
    const double h = x[hi] - x[lo];
    if (h == 0.0) {
        *out = 0.0;
        return;
    }
    const double a = (x[hi] - at) / h;
    const double b = (at - x[lo]) / h;
    *out = a * y[lo] + b * y[hi] +
           ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) * kSixth;
}

void SlopeSplineSetup(const double* x, const double* y, int n, double* d) {
    if (n < 2) {
        if (n == 1) d[0] = 0.0;
        return;
    }
    auto secant = [&](int i) { return (y[i + 1] - y[i]) / (x[i + 1] - x[i]); };
    if (n == 2) {
        d[0] = d[1] = secant(0);
        return;
    }
    for (int i = 1; i < n - 1; ++i) {
        const double s0 = secant(i - 1);
        const double s1 = secant(i);
        // Harmonic mean: secants 1 and 3 give 1.5, nearer the flatter one. Opposite signs or a
        // flat secant give 0, which also keeps the divisor from vanishing.
        d[i] = s0 * s1 <= 0.0 ? 0.0 : 2.0 * s0 * s1 / (s0 + s1);
    }
    const double first = secant(0);
    const double last = secant(n - 2);
    // d[1] is 0 or has the sign of the first secant, so the divisor cannot be zero.
    d[0] = first == 0.0 ? 0.0 : 2.0 * first * first / (first + d[1]);
    d[n - 1] = last == 0.0 ? 0.0 : 2.0 * last * last / (last + d[n - 2]);
}

void SlopeSplineInterpolate(const double* x, const double* y, const double* d, int n, double at,
                            double* out) {
    if (n < 2) {
        if (n == 1) *out = y[0];
        return;
    }
    const int lo = FindInterval(x, n, at);
    const int hi = lo + 1;
    const double h = x[hi] - x[lo];
    const double t = (at - x[lo]) / h;
    const double u = (x[hi] - at) / h;
    const double s = (y[hi] - y[lo]) / h;
    // g is the second derivative at the right knot and f - 0.5 * g the one at the left, chosen so
    // that the cubic has the slopes d[lo] and d[hi] there.
    const double f = 3.0 * (s - d[lo]) / h;
    const double g = (3.0 * (d[hi] - s) / h - 0.5 * f) * kFourThirds;
    *out = t * y[hi] + u * y[lo] + h * h * ((t * t * t - t) * g + (u * u * u - u) * (f - 0.5 * g)) * kSixth;
}

}  // namespace mv::engine

/*
 * Computes a slope at each knot from the neighbouring secants, then evaluates the cubic of the
 * interval that holds each requested point. The single-curve and multi-curve entry points share
 * the same helpers; a stride of m lets one slope routine walk a column of row-major data. Set-up
 * has to come first, and evaluation needs the same x, y and slopes, which the caller owns.
 */
#include "engine/numerics/HermiteSpline.h"

#include "engine/numerics/Bisection.h"

#include <algorithm>
#include <cmath>

namespace mv::engine {

namespace {

// -1, 0 or +1 by the signs of a and b: positive when both share a strict sign.
double signProduct(double a, double b) {
    // Signs are multiplied rather than the values, whose product could underflow to 0 for tiny
    // slopes.
    const double sa = a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : 0.0;
    const double sb = b > 0.0 ? 1.0 : b < 0.0 ? -1.0 : 0.0;
    return sa * sb;
}

// Shape-preserving three-point end slope from the end interval (h0, del0) and its neighbour.
double endSlope(double h0, double h1, double del0, double del1) {
    const double hs = h0 + h1;
    // Extrapolates the two secants to the end, then limits the result. With equal widths, secants
    // 1 and -5 give 1.5 + 2.5 = 4, which is cut to 3; secants 1 and 3 give 0. A slope against the
    // end secant's sign becomes 0, as it would make the curve overshoot.
    double d = del0 * (h0 + hs) / hs - del1 * h0 / hs;
    if (signProduct(d, del0) <= 0.0) return 0.0;
    if (signProduct(del0, del1) < 0.0 && std::fabs(d) > std::fabs(3.0 * del0)) d = 3.0 * del0;
    return d;
}

// Slopes of one curve whose values lie at y[i * stride].
void slopes(int n, const double* x, const double* y, double* d, int stride) {
    auto del = [&](int k) { return (y[(k + 1) * stride] - y[k * stride]) / (x[k + 1] - x[k]); };
    auto h = [&](int k) { return x[k + 1] - x[k]; };
    if (n == 2) {
        d[0] = d[stride] = del(0);
        return;
    }
    d[0] = endSlope(h(0), h(1), del(0), del(1));
    for (int k = 1; k < n - 1; ++k) {
        const double d0 = del(k - 1);
        const double d1 = del(k);
        // At a local extremum or beside a flat interval the slope has to be 0, or the curve would
        // pass the data value.
        if (signProduct(d0, d1) <= 0.0) {
            d[k * stride] = 0.0;
            continue;
        }
        const double hs = h(k - 1) + h(k);
        const double w1 = (hs + h(k - 1)) / (3.0 * hs);
        const double w2 = (hs + h(k)) / (3.0 * hs);
        const double dmax = std::max(std::fabs(d0), std::fabs(d1));
        const double dmin = std::min(std::fabs(d0), std::fabs(d1));
        // A weighted harmonic mean whose weights add up to 1, the wider interval counting more.
        // With equal widths, secants 1 and 3 give 1 / (0.5 / 3 + 0.5) = 1.5. Dividing by dmax
        // keeps the secants' sign and avoids products of large slopes.
        d[k * stride] = dmin / (w1 * (d0 / dmax) + w2 * (d1 / dmax));
    }
    // The same end rule seen from the right, so the last interval comes first and its left
    // neighbour second.
    d[(n - 1) * stride] = endSlope(h(n - 2), h(n - 3), del(n - 2), del(n - 3));
}

double hermite(double x1, double x2, double y1, double y2, double d1, double d2, double at) {
    const double h = x2 - x1;
    const double del = (y2 - y1) / h;
    const double c2 = -(2.0 * (d1 - del) + (d2 - del)) / h;
    const double c3 = ((d1 - del) + (d2 - del)) / (h * h);
    const double t = at - x1;
    return y1 + t * (d1 + t * (c2 + t * c3));
}

void evaluate(int n, const double* x, const double* y, const double* d, int ne, const double* xe,
              double* fe, int m) {
    for (int e = 0; e < ne; ++e) {
        const double at = xe[e];
        const int lo = at < x[0] ? 0 : at > x[n - 1] ? n - 2 : FindInterval(x, n, at);
        for (int c = 0; c < m; ++c) {
            fe[e * m + c] = hermite(x[lo], x[lo + 1], y[lo * m + c], y[(lo + 1) * m + c],
                                    d[lo * m + c], d[(lo + 1) * m + c], at);
        }
    }
}

bool strictlyIncreasing(int n, const double* x) {
    for (int i = 1; i < n; ++i) {
        // Written as a negated comparison so that a NaN abscissa is refused too.
        if (!(x[i] > x[i - 1])) return false;
    }
    return true;
}

}  // namespace

int SplineSetup(int n, const double* x, const double* y, double* d) {
    if (n < 2) return kSplineTooFewPoints;
    if (!strictlyIncreasing(n, x)) return kSplineNotIncreasing;
    slopes(n, x, y, d, 1);
    return 0;
}

int SplineEvaluate(int n, const double* x, const double* y, const double* d, int ne,
                   const double* xe, double* fe) {
    if (n < 2) return kSplineTooFewPoints;
    if (!strictlyIncreasing(n, x)) return kSplineNotIncreasing;
    if (ne < 1) return kSplineNoEvaluationPoints;
    evaluate(n, x, y, d, ne, xe, fe, 1);
    return 0;
}

int SplineSetupMulti(int n, const double* x, const double* y, double* d, int m) {
    if (n < 2) return kSplineTooFewPoints;
    // Curve c starts at offset c in both y and d. The order of x is not checked here, so the
    // caller has to supply increasing abscissae.
    for (int c = 0; c < m; ++c) slopes(n, x, y + c, d + c, m);
    return 0;
}

int SplineEvaluateMulti(int n, const double* x, const double* y, const double* d, int ne,
                        const double* xe, double* fe, int m) {
    // Fewer than two points have no interval to evaluate.
    if (n < 2) return kSplineTooFewPoints;
    evaluate(n, x, y, d, ne, xe, fe, m);
    return 0;
}

}  // namespace mv::engine

/*
 * Evaluates a table at one point on the line through the two points around it, or the two nearest
 * that end.
 */
#include "engine/numerics/LinearInterpolation.h"

#include "engine/numerics/Bisection.h"

namespace mv::engine {

void InterpolateLinear(const double* x, const double* y, int n, double at, double* out) {
    // An empty table leaves *out unwritten.
    if (n < 1) return;
    if (n == 1) {
        *out = y[0];
        return;
    }
    const int lo = at < x[0] ? 0 : at > x[n - 1] ? n - 2 : FindInterval(x, n, at);
    const double h = x[lo + 1] - x[lo];
    *out = h == 0.0 ? 0.0 : y[lo] + (at - x[lo]) * (y[lo + 1] - y[lo]) / h;
}

}  // namespace mv::engine

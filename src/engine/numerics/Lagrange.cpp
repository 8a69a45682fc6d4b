/*
 * Moves values between evenly spaced integer grids with Lagrange polynomials of a chosen order.
 * One routine interpolates a table at new points; the other works in the opposite direction and
 * spreads each fine value over coarse points with the same kind of weights. Both return 0 with the
 * output untouched when the order, count or step is unusable, and 1 otherwise.
 */
#include "engine/numerics/Lagrange.h"

#include <algorithm>
#include <vector>

namespace mv::engine {

namespace {

// Basis polynomial j of the nodes first + i * step (i = 0..order) at e.
double basis(int j, int order, double first, double step, double e) {
    // The product is 1 at the polynomial's own node and 0 at the other nodes.
    const double xj = first + j * step;
    double value = 1.0;
    for (int i = 0; i <= order; ++i) {
        if (i == j) continue;
        const double xi = first + i * step;
        value *= (e - xi) / (xj - xi);
    }
    return value;
}

}  // namespace

int LagrangeResample(int tableStart, int tableStep, int n, int outStart, int outStep, int outCount,
                     int order, const double* y, double* out) {
    if (order < 1 || n < order + 1 || tableStep <= 0) return 0;
    const int half = order / 2;
    const int tableEnd = tableStart + (n - 1) * tableStep;
    for (int i = 0; i < outCount; ++i) {
        const int e = outStart + i * outStep;
        if (e < tableStart) {
            out[i] = y[0];
            continue;
        }
        if (e > tableEnd) {
            out[i] = y[n - 1];
            continue;
        }
        const int f = (e - tableStart) / tableStep;
        // Keeps all order + 1 nodes inside the table. With start 400, step 10, n = 10 and order 3,
        // e = 485 gives f = 8, centre 7 and first node 6, so the nodes are 460 to 490.
        const int centre = std::min(std::max(f, half), n - order - 1 + half);
        const int firstNode = centre - half;
        double value = 0.0;
        for (int j = 0; j <= order; ++j) {
            value += y[firstNode + j] *
                     basis(j, order, tableStart + firstNode * tableStep, tableStep, e);
        }
        out[i] = value;
    }
    return 1;
}

int LagrangeDistribute(int fineStart, int fineStep, int fineCount, int coarseStart, int coarseStep,
                       int coarseCount, int order, const double* fineValues, double* coarseOut) {
    if (order < 1 || coarseCount < order + 1 || coarseStep <= 0) return 0;
    std::fill_n(coarseOut, coarseCount, 0.0);
    const int half = order / 2;
    for (int i = 0; i < fineCount; ++i) {
        const int e = fineStart + i * fineStep;
        // Truncation toward zero, as the interpolation's integer division does.
        const int f = (e - coarseStart) / coarseStep - half;
        for (int j = 0; j <= order; ++j) {
            // Nodes beyond the grid give their share to the end entry. The weights add up to 1, so
            // the total is kept apart from rounding: with start 400, step 10 and order 3, a value
            // at 405 puts -0.0625 + 0.5625 = 0.5 of itself into entry 0.
            const int target = std::clamp(f + j, 0, coarseCount - 1);
            coarseOut[target] +=
                fineValues[i] * basis(j, order, coarseStart + f * coarseStep, coarseStep, e);
        }
    }
    return 1;
}

}  // namespace mv::engine

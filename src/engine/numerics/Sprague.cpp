/*
 * Carries values between a 10 nm or 5 nm table and 1 nm points with coefficients built at compile
 * time. Both directions split a wavelength into an interval and a tenth and pass them to
 * forStencil, which hands back pairs of node and coefficient. Interpolation sums coefficient times
 * table value; distribution adds coefficient times fine value to the node. The two stay transposes
 * only while they share forStencil and treat the ends alike. Coefficients carry a factor of 1.6e5,
 * which each direction divides out at the end.
 */
#include "engine/numerics/Sprague.h"

#include <algorithm>
#include <array>

namespace mv::engine {

namespace {

constexpr double kCoefficientScale = 1.6e5;

// Sprague's quintic through six nodes, as integer coefficients over 1.6e5 for the tenths r / 10 of
// an interval. With x = r / 10 each basis polynomial times 1e5 is an integer sum S, and
// 1.6e5 * S / (24 * 1e5) = S / 15.
constexpr long long polynomial(std::array<long long, 6> a, long long r) {
    long long sum = 0;
    long long power = 1;
    long long scale = 100000;
    for (int p = 0; p <= 5; ++p) {
        // Adds a[p] * r^p * 10^(5 - p), which is 1e5 * a[p] * (r / 10)^p without fractions. For
        // the first basis row and r = 1: 20000 - 1000 - 900 + 130 - 5 = 18225, and 18225 / 15 =
        // 1215.
        sum += a[p] * power * scale;
        power *= r;
        scale /= 10;
    }
    return sum;
}

// One row per node g - 2 to g + 3, one column per power of x from 0 to 5, all over 24. The
// constant column sums to 24 and the others to 0, so the six weights sum to 1 and a constant table
// stays constant.
constexpr std::array<std::array<long long, 6>, 6> kBasis = {{
    {0, 2, -1, -9, 13, -5},
    {0, -16, 16, 39, -64, 25},
    {24, 0, -30, -70, 126, -50},
    {0, 16, 16, 66, -124, 50},
    {0, -2, -1, -33, 61, -25},
    {0, 0, 0, 7, -12, 5},
}};

constexpr std::array<std::array<double, 6>, 11> makeCoefficients() {
    std::array<std::array<double, 6>, 11> table{};
    for (int r = 0; r <= 10; ++r) {
        for (int j = 0; j < 6; ++j) table[r][j] = static_cast<double>(polynomial(kBasis[j], r) / 15);
    }
    return table;
}

constexpr bool everyRowIsWhole() {
    for (int r = 0; r <= 10; ++r) {
        for (int j = 0; j < 6; ++j) {
            if (polynomial(kBasis[j], r) % 15 != 0) return false;
        }
    }
    return true;
}
// makeCoefficients divides integers, which would silently drop a remainder.
static_assert(everyRowIsWhole());

constexpr auto kCoefficients = makeCoefficients();
static_assert(kCoefficients[0][2] == 160000 && kCoefficients[10][3] == 160000);
static_assert(kCoefficients[1][0] == 1215 && kCoefficients[1][1] == -9381 &&
              kCoefficients[1][2] == 157614 && kCoefficients[1][3] == 12094 &&
              kCoefficients[1][4] == -1581 && kCoefficients[1][5] == 39);

// Extrapolation of the two missing nodes beyond an end from the six nodes next to it.
constexpr std::array<double, 6> kNextOutside = {508, -540, 488, -367, 144, -24};
// For nodes -2 and n + 1. Like the row above it sums to 209, so extrapolating a constant gives
// that constant.
constexpr std::array<double, 6> kSecondOutside = {884, -1960, 3033, -2648, 1080, -180};
constexpr double kBoundaryDivisor = 209.0;

bool supportedCoarseStep(int step) { return step == 10 || step == 5; }

// Calls add(table index, coefficient) for the six-node stencil of interval g at the tenth row,
// folding nodes beyond the table onto the real ones through the boundary formulas.
template <class Add>
void forStencil(int g, int row, int n, Add add) {
    for (int j = 0; j < 6; ++j) {
        const int node = g - 2 + j;
        const double c = kCoefficients[row][j];
        // At row 0 only node g has a coefficient, so a table point gives back its own value and
        // nothing is folded.
        if (c == 0.0) continue;
        if (node >= 0 && node < n) {
            add(node, c);
            continue;
        }
        const bool low = node < 0;
        const auto& formula = (node == -1 || node == n) ? kNextOutside : kSecondOutside;
        // The high end mirrors the low one, counting inward from n - 1. Six end nodes are touched,
        // hence the callers' minimum of six points.
        for (int i = 0; i < 6; ++i) add(low ? i : n - 1 - i, c * formula[i] / kBoundaryDivisor);
    }
}

}  // namespace

int SpragueInterpolate(int tableStart, int tableStep, int n, int outStart, int outStep,
                       int outCount, const double* y, double* out) {
    if (!supportedCoarseStep(tableStep) || outStep != 1 || n < 6) return 0;
    const int tableEnd = tableStart + (n - 1) * tableStep;
    // With a table from 400 in steps of 5, e = 403 falls in interval 0 at row 3 * 2 = 6.
    const int rowsPerStep = 10 / tableStep;
    for (int i = 0; i < outCount; ++i) {
        const int e = outStart + i;
        if (e < tableStart) {
            out[i] = y[0];
        } else if (e >= tableEnd) {
            out[i] = y[n - 1];
        } else {
            double sum = 0.0;
            forStencil((e - tableStart) / tableStep, ((e - tableStart) % tableStep) * rowsPerStep, n,
                       [&](int node, double c) { sum += c * y[node]; });
            out[i] = sum / kCoefficientScale;
        }
    }
    return 1;
}

int SpragueDistribute(int fineStart, int fineStep, int fineCount, int coarseStart, int coarseStep,
                      int coarseCount, const double* fineValues, double* coarseOut) {
    std::fill_n(coarseOut, std::max(coarseCount, 0), 0.0);
    if (fineStep != 1 || !supportedCoarseStep(coarseStep) || coarseCount < 6) return 0;
    const int coarseEnd = coarseStart + (coarseCount - 1) * coarseStep;
    const int rowsPerStep = 10 / coarseStep;
    for (int i = 0; i < fineCount; ++i) {
        const int e = fineStart + i;
        const double v = fineValues[i];
        if (e <= coarseStart) {
            // Scaled up because the closing loop divides every element by the same factor.
            coarseOut[0] += v * kCoefficientScale;
        } else if (e >= coarseEnd) {
            coarseOut[coarseCount - 1] += v * kCoefficientScale;
        } else {
            forStencil((e - coarseStart) / coarseStep,
                       ((e - coarseStart) % coarseStep) * rowsPerStep, coarseCount,
                       [&](int node, double c) { coarseOut[node] += c * v; });
        }
    }
    for (int i = 0; i < coarseCount; ++i) coarseOut[i] /= kCoefficientScale;
    return 1;
}

}  // namespace mv::engine

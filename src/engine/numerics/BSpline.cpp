#include "engine/numerics/BSpline.h"

#include "engine/numerics/LUDecomposition.h"

#include <algorithm>

namespace mv::engine {

cBSpline::cBSpline(int n, int order, const double* x, const double* y)
    : mPointCount(n), mOrder(order), mCoefficientCount(n + order - 2) {
    if (n < 2 || order < 2) {
        // Too few points or a degenerate order: no spline, Evaluate answers 0.
        mPointCount = 0;
        mCoefficientCount = 0;
        return;
    }
    // x0 and x(n-1) repeated order times, the interior abscissae once.
    mKnots.assign(order, x[0]);
    mKnots.insert(mKnots.end(), x + 1, x + n - 1);
    mKnots.insert(mKnots.end(), order, x[n - 1]);

    // Collocation: zero second derivative at both ends, the values at every point.
    const int size = mCoefficientCount;
    std::vector<double> matrix(static_cast<std::size_t>(size) * size, 0.0);
    mCoefficients.assign(size, 0.0);
    std::vector<double> unit(size, 0.0);
    auto fillRow = [&](int row, double at, int derivative) {
        for (int j = 0; j < size; ++j) {
            unit[j] = 1.0;
            matrix[static_cast<std::size_t>(row) * size + j] = evaluate(unit, at, derivative);
            unit[j] = 0.0;
        }
    };
    int row = 0;
    fillRow(row, x[0], 2);
    mCoefficients[row++] = 0.0;
    for (int i = 0; i < n; ++i) {
        fillRow(row, x[i], 0);
        mCoefficients[row++] = y[i];
    }
    while (row < size) {
        fillRow(row, x[n - 1], 2);
        mCoefficients[row++] = 0.0;
    }
    std::vector<int> pivot(size);
    double sign = 0.0;
    LUDecompose(matrix.data(), size, pivot.data(), sign);
    LUBackSubstitute(matrix.data(), size, pivot.data(), mCoefficients.data());
}

int cBSpline::interval(double at) const {
    // The last interval also serves the right end itself.
    const int first = mOrder - 1;
    const int last = mCoefficientCount - 1;
    const auto it = std::upper_bound(mKnots.begin() + first, mKnots.begin() + last + 1, at);
    return std::clamp(static_cast<int>(it - mKnots.begin()) - 1, first, last);
}

double cBSpline::evaluate(const std::vector<double>& coefficients, double at, int derivative) const {
    const int k = mOrder;
    if (derivative >= k) return 0.0;
    const int l = interval(at);
    // de Boor's BVALUE: difference the coefficients for the derivative, then run the recurrence
    // of the lowered order.
    std::vector<double> a(coefficients.begin() + (l - k + 1), coefficients.begin() + (l + 1));
    const auto& t = mKnots;
    for (int r = 1; r <= derivative; ++r) {
        for (int j = k - 1; j >= r; --j) {
            const int i = l - k + 1 + j;
            const double span = t[i + k - r] - t[i];
            a[j] = span > 0.0 ? (k - r) * (a[j] - a[j - 1]) / span : 0.0;
        }
    }
    for (int r = derivative + 1; r < k; ++r) {
        for (int j = k - 1; j >= r; --j) {
            const int i = l - k + 1 + j;
            const double span = t[i + k - r] - t[i];
            const double alpha = span > 0.0 ? (at - t[i]) / span : 0.0;
            a[j] = alpha * a[j] + (1.0 - alpha) * a[j - 1];
        }
    }
    return a[k - 1];
}

double cBSpline::Evaluate(double at, int derivative) const {
    if (mCoefficientCount == 0 || derivative >= mOrder) return 0.0;
    if (at < mKnots.front() || at > mKnots.back()) return 0.0;
    return evaluate(mCoefficients, at, derivative);
}

}  // namespace mv::engine

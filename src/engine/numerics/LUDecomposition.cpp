/*
 * Factorises a square matrix in place into a unit lower and an upper triangle and solves systems
 * with the result. The two wrappers differ in who owns the scale and pivot arrays and in the
 * pivoting rules they pass on. A solve needs both the overwritten matrix and the pivot array of a
 * successful factorisation. The determinant is sign times the product of the diagonal.
 */
#include "engine/numerics/LUDecomposition.h"

#include "engine/core/Status.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace mv::engine {

int CroutDecompose(double* a, int n, int* pivot, double* scale, double& sign, CroutPivoting rules) {
    auto at = [a, n](int r, int c) -> double& { return a[static_cast<long>(r) * n + c]; };
    sign = 1.0;
    for (int i = 0; i < n; ++i) pivot[i] = i;
    for (int i = 0; i < n; ++i) {
        double largest = 0.0;
        for (int j = 0; j < n; ++j) largest = std::max(largest, std::fabs(at(i, j)));
        if (n == 0 || largest == 0.0) return kStatusSingular;
        scale[i] = 1.0 / largest;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < i; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        double biggest = 0.0;
        int p = j;
        for (int i = j; i < n; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < j; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            // Entries are compared relative to their row's largest: 10 in the row (10, 1000)
            // weighs 0.01, while 1 in the row (1, 1) weighs 1 and is preferred.
            const double weight = scale[i] * std::fabs(sum);
            if (weight > biggest || (rules.laterRowWinsTies && weight >= biggest)) {
                biggest = weight;
                p = i;
            }
        }
        if (p != j) {
            // Whole rows are exchanged, including the multipliers already stored on the left, so
            // the finished columns stay consistent.
            for (int k = 0; k < n; ++k) std::swap(at(p, k), at(j, k));
            sign = -sign;
            // Row j's old scale follows it to position p. The entry at j is not needed again, as
            // later columns only weigh rows below j.
            scale[p] = scale[j];
        }
        pivot[j] = p;
        if (at(j, j) == 0.0) {
            if (!rules.replaceZeroPivot) return kStatusSingular;
            at(j, j) = 1.0e-20;
        }
        const double reciprocal = 1.0 / at(j, j);
        for (int i = j + 1; i < n; ++i) at(i, j) *= reciprocal;
    }
    return kStatusOK;
}

int FactoriseKeepingWorkArrays(double* a, int n, std::unique_ptr<int[]>& pivot,
                               std::unique_ptr<double[]>& scale, double& sign) {
    // The arrays are not resized once they exist, so later calls must not pass a larger n than the
    // first.
    if (!scale || !pivot) {
        scale.reset(new (std::nothrow) double[n]);
        pivot.reset(new (std::nothrow) int[n]);
        if (!scale || !pivot) {
            scale.reset();
            pivot.reset();
            return kStatusNoMemory;
        }
    }
    return CroutDecompose(a, n, pivot.get(), scale.get(), sign, {false, false});
}

int LUDecompose(double* a, int n, int* pivot, double& sign) {
    if (n < 1) return kStatusSingular;
    std::unique_ptr<double[]> scale(new (std::nothrow) double[n]);
    if (!scale) return kStatusNoMemory;
    return CroutDecompose(a, n, pivot, scale.get(), sign, {true, true});
}

void LUBackSubstitute(const double* a, int n, const int* pivot, double* b) {
    auto at = [a, n](int r, int c) { return a[static_cast<long>(r) * n + c]; };
    int first = -1;
    for (int i = 0; i < n; ++i) {
        // The exchanges are replayed in the order they were made, interleaved with the forward
        // substitution; the unit diagonal needs no division.
        double sum = b[pivot[i]];
        b[pivot[i]] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j) sum -= at(i, j) * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= at(i, j) * b[j];
        b[i] = sum / at(i, i);
    }
}

}  // namespace mv::engine


// LU factorisation by Crout's method with implicit partial pivoting, on bare row-major n x n
// arrays. The matrix classes and the B-spline collocation share it.
#pragma once

#include <memory>

namespace mv::engine {

// How the factorisation treats ties among pivot candidates and a zero pivot.
struct CroutPivoting {
    bool laterRowWinsTies;    // a later row of equal weight replaces the candidate
    bool replaceZeroPivot;    // a zero pivot becomes 1.0e-20 instead of failing
};

// Factorises a in place; pivot[j] receives the row exchanged into row j (j when none) and scale
// the reciprocal row maxima. Returns 0, or 70 when a row is all zero or a pivot is zero.
int CroutDecompose(double* a, int n, int* pivot, double* scale, double& sign, CroutPivoting rules);

// The factorisation of the matrix classes: their work arrays (n entries each) are allocated on first
// use and kept; ties keep the first row and a zero pivot fails. Returns 0, 2 (memory) or 70.
int FactoriseKeepingWorkArrays(double* a, int n, std::unique_ptr<int[]>& pivot,
                               std::unique_ptr<double[]>& scale, double& sign);

// The plain factorisation: later rows win ties and a zero pivot is replaced, so only a zero row
// fails. Returns 0, 2 (memory) or 70 (a row of zeros).
int LUDecompose(double* a, int n, int* pivot, double& sign);

// Solves with the factors of LUDecompose or CroutDecompose; b is the right-hand side and receives
// the solution. Leading zeros of the permuted right-hand side are skipped.
void LUBackSubstitute(const double* a, int n, const int* pivot, double* b);

}  // namespace mv::engine

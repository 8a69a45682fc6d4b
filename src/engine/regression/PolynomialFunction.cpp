#include "engine/regression/PolynomialFunction.h"

namespace mv::engine {

namespace {

// Monomials of exactly this degree in n variables: C(n + degree - 1, degree).
int monomialCount(int n, int degree) {
    long long count = 1;
    for (int i = 1; i <= degree; ++i) count = count * (n + i - 1) / i;
    return static_cast<int>(count);
}

// Appends every product of `remaining` more variables with indices from `first` on, each times
// `product`, in lexicographic order.
void appendProducts(const double* x, int n, int first, int remaining, double product,
                    double*& out) {
    if (remaining == 0) {
        *out++ = product;
        return;
    }
    for (int i = first; i < n; ++i) appendProducts(x, n, i, remaining - 1, product * x[i], out);
}

}  // namespace

void CPolynomialFunction::Setup(int variables, int degree, bool constant) {
    mNumVariables = variables > 0 ? variables : 0;
    mDegree = degree > 0 ? degree : 0;
    mConstant = constant;
    mNumTerms = constant ? 1 : 0;
    if (mNumVariables == 0) return;
    for (int d = 1; d <= mDegree; ++d) mNumTerms += monomialCount(mNumVariables, d);
}

void CPolynomialFunction::Expand(const double* input, double* terms) const {
    double* out = terms;
    if (mConstant) *out++ = 1.0;
    if (mNumVariables == 0) return;
    for (int d = 1; d <= mDegree; ++d) appendProducts(input, mNumVariables, 0, d, 1.0, out);
}

}  // namespace mv::engine

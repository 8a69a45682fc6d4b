// Basis functions of the least-squares fits: an input vector expanded into the terms that the
// fitted output is a weighted sum of.
#pragma once

namespace mv::engine {

class CCalcFunction {
public:
    int mNumVariables = 0;
    int mNumTerms = 0;

    virtual ~CCalcFunction() = default;
    // input: mNumVariables values; terms: mNumTerms values out.
    virtual void Expand(const double* input, double* terms) const = 0;
};

// Every monomial of the inputs up to a degree, optionally after a constant term 1.0; those of one
// degree in lexicographic order of their non-decreasing variable indices (for two variables and
// degree 2: x0, x1, x0x0, x0x1, x1x1).
class CPolynomialFunction : public CCalcFunction {
public:
    int mDegree = 0;
    bool mConstant = false;

    CPolynomialFunction() = default;
    // May be called again to re-configure the basis.
    void Setup(int variables, int degree, bool constant);
    void Expand(const double* input, double* terms) const override;
};

}  // namespace mv::engine

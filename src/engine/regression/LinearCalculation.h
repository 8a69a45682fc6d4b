// Least-squares fits of outputs as weighted sums of basis terms, through the normal equations.
#pragma once

#include "engine/containers/MatrixLC.h"
#include "engine/regression/PolynomialFunction.h"

#include <memory>
#include <vector>

namespace mv::engine {

// One output. The basis is set up before the calculation is made, is not re-configured while the
// calculation is in use, and must outlive it.
class CLinearCalculation {
public:
    int mStatus = 0;
    int mOutputStride;
    int mInputStride;
    const CCalcFunction* mBasis;
    std::unique_ptr<double[]> mTerms;
    cMatrixLC mDesign;            // terms x samples
    cMatrixLC mDesignTransposed;  // samples x terms
    cMatrixLC mNormal;            // terms x terms, inverted in place by Fit
    cMatrixLC mRightSide;         // terms x 1
    cMatrixLC mCoefficients;      // terms x 1

    CLinearCalculation(int outputStride, const CCalcFunction* basis);
    CLinearCalculation(const CLinearCalculation&) = delete;
    CLinearCalculation& operator=(const CLinearCalculation&) = delete;
    virtual ~CLinearCalculation() = default;

    // inputs: count x input stride values; targets read at target[s * output stride].
    // 0, 2 (memory) or 70 (singular normal matrix); on failure the coefficients keep their values.
    virtual int Fit(int count, const double* inputs, const double* targets);
    // Writes outputs[s * output stride] for every sample.
    virtual void Evaluate(int count, const double* inputs, double* outputs);
    // Copies the coefficients (one per term) and returns the status.
    int GetCoefficients(double* destination) const;
};

// One fit per output over the same basis; targets and outputs hold one row of all outputs per
// sample.
class CMultiLinearCalculation {
public:
    std::vector<std::unique_ptr<CLinearCalculation>> mCalculations;
    int mNumOutputs;
    int mNumVariables;

    CMultiLinearCalculation(int outputs, const CCalcFunction* basis);
    virtual ~CMultiLinearCalculation() = default;

    // The first failing fit's status (later outputs are then not fitted), else 0.
    virtual int Fit(int count, const double* inputs, const double* targets);
    virtual void Evaluate(int count, const double* inputs, double* outputs);
    // 23 for an index out of range (nothing copied), else that fit's coefficients and status.
    virtual int GetCoefficients(int index, double* destination) const;
};

}  // namespace mv::engine

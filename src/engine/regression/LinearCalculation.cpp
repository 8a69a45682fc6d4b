/*
 * Fits coefficients through the normal equations and evaluates the weighted sum of basis terms.
 * Fit expands each sample into a column of the design matrix, multiplies that matrix by its
 * transpose and by the targets, inverts the first product and multiplies it by the second.
 * Evaluate and GetCoefficients read the result. The multi-output class runs one such fit per
 * output over interleaved rows. Fit and Evaluate share mTerms as scratch space, so its contents do
 * not last between calls.
 */
#include "engine/regression/LinearCalculation.h"

#include "engine/core/Status.h"

#include <algorithm>

namespace mv::engine {

CLinearCalculation::CLinearCalculation(int outputStride, const CCalcFunction* basis)
    : mOutputStride(outputStride), mInputStride(basis->mNumVariables), mBasis(basis) {
    if (basis->mNumTerms > 0) mTerms.reset(new double[basis->mNumTerms]);
}

int CLinearCalculation::Fit(int count, const double* inputs, const double* targets) {
    const int terms = mBasis->mNumTerms;
    int status = mDesign.Resize(terms, count);
    if (status != kStatusOK) return status;
    for (int s = 0; s < count; ++s) {
        mBasis->Expand(inputs + static_cast<std::size_t>(s) * mInputStride, mTerms.get());
        for (int t = 0; t < terms; ++t) mDesign.setValue(t, s, mTerms[t]);
    }
    if ((status = mDesignTransposed.Transpose(mDesign)) != kStatusOK) return status;
    if ((status = mNormal.Multiply(mDesign, mDesignTransposed)) != kStatusOK) return status;
    // Reads targets[s * mOutputStride], so each fit picks its own column out of the interleaved
    // rows.
    if ((status = mRightSide.MultiplyVector(mDesign, targets, mOutputStride)) != kStatusOK) {
        return status;
    }
    // Fewer samples than terms cannot give an invertible matrix: 3 samples and 6 terms leave its
    // rank at 3 or less.
    if ((status = mNormal.Invert()) != kStatusOK) return status;
    return mCoefficients.Multiply(mNormal, mRightSide);
}

void CLinearCalculation::Evaluate(int count, const double* inputs, double* outputs) {
    const int terms = mBasis->mNumTerms;
    // Before a successful fit there are no coefficients to read: every term then weighs 0.
    const bool fitted = mCoefficients.mRow == terms && mCoefficients.mColumn == 1;
    for (int s = 0; s < count; ++s) {
        double sum = 0.0;
        if (fitted) {
            mBasis->Expand(inputs + static_cast<std::size_t>(s) * mInputStride, mTerms.get());
            for (int t = 0; t < terms; ++t) sum += mTerms[t] * mCoefficients.mValues[t];
        }
        outputs[static_cast<std::size_t>(s) * mOutputStride] = sum;
    }
}

int CLinearCalculation::GetCoefficients(double* destination) const {
    const int terms = mBasis->mNumTerms;
    if (mCoefficients.mRow == terms && mCoefficients.mColumn == 1) {
        mCoefficients.CopyTo(destination);
    } else {
        // Without a fit the coefficients are reported as zeros, matching the weights Evaluate then
        // uses.
        std::fill_n(destination, terms, 0.0);
    }
    return mStatus;
}

CMultiLinearCalculation::CMultiLinearCalculation(int outputs, const CCalcFunction* basis)
    : mNumOutputs(outputs), mNumVariables(basis->mNumVariables) {
    mCalculations.reserve(static_cast<std::size_t>(std::max(outputs, 0)));
    for (int i = 0; i < outputs; ++i) {
        // The stride is the number of outputs: with 3 outputs, fit 1 starts at targets + 1 and
        // reads elements 1, 4, 7 of the whole array.
        mCalculations.push_back(std::make_unique<CLinearCalculation>(outputs, basis));
    }
}

int CMultiLinearCalculation::Fit(int count, const double* inputs, const double* targets) {
    for (int i = 0; i < mNumOutputs; ++i) {
        const int status = mCalculations[i]->Fit(count, inputs, targets + i);
        // Outputs before the failing one already hold their new coefficients; it and the later
        // ones keep their old ones.
        if (status != kStatusOK) return status;
    }
    return kStatusOK;
}

void CMultiLinearCalculation::Evaluate(int count, const double* inputs, double* outputs) {
    for (int i = 0; i < mNumOutputs; ++i) mCalculations[i]->Evaluate(count, inputs, outputs + i);
}

int CMultiLinearCalculation::GetCoefficients(int index, double* destination) const {
    if (index < 0 || index >= mNumOutputs) return kStatusIndexOutOfRange;
    return mCalculations[index]->GetCoefficients(destination);
}

}  // namespace mv::engine

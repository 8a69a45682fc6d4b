/*
 * Maps spectra to short coordinate vectors and back by matrix products. Each method wraps the raw
 * input in a matrix sized from the description or the stored matrices, multiplies, and copies the
 * whole result out, so the caller's buffers must have those sizes.
 */
#include "engine/collection/ColorSpaceCollection.h"

#include <algorithm>

namespace mv::engine {

namespace {

// Counts both ends and rounds the division: 400 to 700 in steps of 10 gives 31. A step of 0 gives
// 0.
int spectralCount(const ColorSpaceStruct& d) {
    return d.mSpectStep == 0.0 ? 0 : static_cast<int>((d.mSpectEnd - d.mSpectStart) / d.mSpectStep + 0.5) + 1;
}

void copyOut(const cMatrixDC& m, double* out) {
    std::copy_n(m.mData.get(), static_cast<std::size_t>(m.mNumItems) * m.mItemSize, out);
}

}  // namespace

void cColorSpaceLabLab::SideStepForward(const double* in, double* out) const {
    copyOut(mDescription.mMatrices[1].product(cMatrixDC(6, 1, in)), out);
}

void cColorSpaceLabLab::SideStepBackward(const double* in, double* out) const {
    copyOut(mDescription.mMatrices[0].product(cMatrixDC(spectralCount(mDescription), 1, in)), out);
}

void cColorSpaceLabPQR::SideStepForward(const double* in, double* out) const {
    const cMatrixDC& A = mDescription.mMatrices[0];
    const cMatrixDC& D = mDescription.mMatrices[3];
    const int residuals = mDescription.GetNumberOfChannels() - 3;
    cMatrixDC spectrum = A.product(cMatrixDC(3, 1, in));
    // The product is a column, while the residual term below is a row.
    spectrum.transpose();
    if (residuals > 0) spectrum.addMatrix(cMatrixDC(1, residuals, in + 3).product(D));
    copyOut(spectrum, out);
}

void cColorSpaceLabPQR::SideStepBackward(const double* in, double* out) const {
    const cMatrixDC& A = mDescription.mMatrices[0];
    const cMatrixDC& B = mDescription.mMatrices[1];
    const cMatrixDC& C = mDescription.mMatrices[2];
    const cMatrixDC s(spectralCount(mDescription), 1, in);
    const cMatrixDC colorimetric = B.product(s);
    // What remains of the spectrum once the part rebuilt from the three values is taken away.
    const cMatrixDC residual = s.sub(A.product(colorimetric));
    copyOut(colorimetric, out);
    // With an empty C nothing is written beyond the three values.
    if (C.mItemSize > 0) copyOut(residual.transposed().product(C), out + 3);
}

void cColorSpacePCA::PCAForward(const double* in, double* out) const {
    copyOut(mMatrices.ApplyForward(cMatrixDC(1, mMatrices.mForward.mNumItems, in)), out);
}

void cColorSpacePCA::PCAInverse(const double* in, double* out) const {
    copyOut(mMatrices.ApplyInverse(cMatrixDC(1, mMatrices.mForward.mItemSize, in)), out);
}

}  // namespace mv::engine

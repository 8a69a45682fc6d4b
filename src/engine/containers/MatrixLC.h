// A compact row-major matrix with the work arrays of an LU factorisation and no collection
// machinery; failures are status codes. Used for the 3 x 3 adaptation transforms and the normal
// equations of the regression.
#pragma once

#include "engine/core/EngineAssert.h"

#include <memory>

namespace mv::engine {

class cMatrixLC {
public:
    int mRow = 0;
    int mColumn = 0;
    // Element (r, c) at r * mColumn + c.
    std::unique_ptr<double[]> mValues;
    std::unique_ptr<int[]> mPivot;
    std::unique_ptr<double[]> mScale;

    cMatrixLC() = default;
    // Uninitialised values; raises the allocation failure.
    cMatrixLC(int rows, int columns);
    cMatrixLC(const cMatrixLC& other);
    cMatrixLC& operator=(const cMatrixLC& other);
    ~cMatrixLC() = default;

    // Shrinking keeps the buffer and its values; growing allocates anew without keeping them.
    int Resize(int rows, int columns);
    int SetIdentity(int n);
    // this = A * B.
    int Multiply(const cMatrixLC& A, const cMatrixLC& B);
    // this = A * v as a column, reading v[j * stride].
    int MultiplyVector(const cMatrixLC& A, const double* v, int stride);
    // this = A^T; A must not be this matrix.
    int Transpose(const cMatrixLC& A);
    // In place inverse: 0, 2 or 70.
    int Invert();
    int luDecompose(double& sign);
    void luBackSubstitute(double* b) const;
    void CopyTo(double* destination) const;
    void CopyFrom(const double* source);

    void setValue(int row, int column, double value) {
        ENGINE_ASSERT(row >= 0, "matrixlc", 77);
        ENGINE_ASSERT(row < mRow, "matrixlc", 77);
        ENGINE_ASSERT(column >= 0, "matrixlc", 77);
        ENGINE_ASSERT(column < mColumn, "matrixlc", 77);
        mValues[index(row, column)] = value;
    }
    double value(int row, int column) const { return mValues[index(row, column)]; }
    int index(int r, int c) const {
        ENGINE_ASSERT(r >= 0, "matrixlc", 35);
        ENGINE_ASSERT(r < mRow, "matrixlc", 35);
        ENGINE_ASSERT(c >= 0, "matrixlc", 35);
        ENGINE_ASSERT(c < mColumn, "matrixlc", 35);
        return r * mColumn + c;
    }

private:
    std::size_t elementCount() const { return static_cast<std::size_t>(mRow) * mColumn; }
};

}  // namespace mv::engine

/*
 * Sizes, copies, multiplies, transposes and inverts a row-major matrix kept in one heap buffer.
 * Operations that build a result here call Resize first and pass on its failure before writing
 * elements. Inversion chains the others: it builds an identity, factors this matrix in place,
 * solves once per identity row and transposes the solutions back. luDecompose must succeed before
 * luBackSubstitute, which reads the factors from mValues and the row interchanges from mPivot.
 */
#include "engine/containers/MatrixLC.h"

#include "engine/core/Status.h"
#include "engine/numerics/LUDecomposition.h"

#include <algorithm>
#include <new>
#include <utility>

namespace mv::engine {

namespace {

template <class T>
std::unique_ptr<T[]> duplicate(const T* source, std::size_t count) {
    // A null source stays null, so copying a matrix without factors gives one without factors.
    if (source == nullptr) return nullptr;
    std::unique_ptr<T[]> copy(new T[count]);
    std::copy_n(source, count, copy.get());
    return copy;
}

}  // namespace

cMatrixLC::cMatrixLC(int rows, int columns) {
    mValues.reset(new double[static_cast<std::size_t>(std::max(rows, 0)) * std::max(columns, 0)]);
    mRow = rows;
    mColumn = columns;
}

// Reading mRow entries of each work array stays in bounds because Resize drops both arrays
// whenever the row count grows.
cMatrixLC::cMatrixLC(const cMatrixLC& other)
    : mRow(other.mRow),
      mColumn(other.mColumn),
      mValues(duplicate(other.mValues.get(), other.elementCount())),
      mPivot(duplicate(other.mPivot.get(), other.mRow)),
      mScale(duplicate(other.mScale.get(), other.mRow)) {}

cMatrixLC& cMatrixLC::operator=(const cMatrixLC& other) {
    if (this == &other) return *this;
    // Copying first lets a failed allocation throw while this matrix is still unchanged; the moves
    // below cannot throw.
    cMatrixLC copy(other);
    mRow = copy.mRow;
    mColumn = copy.mColumn;
    mValues = std::move(copy.mValues);
    mPivot = std::move(copy.mPivot);
    mScale = std::move(copy.mScale);
    return *this;
}

int cMatrixLC::Resize(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rows == mRow && columns == mColumn) return kStatusOK;
    const std::size_t wanted = static_cast<std::size_t>(rows) * columns;
    // The comparison uses the current shape, not the buffer's capacity. Going from 2 x 3 to 3 x 2
    // reuses the buffer, but 4 x 4 to 2 x 2 to 3 x 3 allocates again, since 9 > 4.
    if (wanted > elementCount()) {
        mValues.reset(new (std::nothrow) double[wanted]);
        if (!mValues) {
            // The buffer is gone, so the shape must drop to 0 x 0 to keep elementCount true.
            mRow = mColumn = 0;
            mPivot.reset();
            mScale.reset();
            return kStatusNoMemory;
        }
    }
    if (rows > mRow) {
        mPivot.reset();
        mScale.reset();
    }
    mRow = rows;
    mColumn = columns;
    return kStatusOK;
}

int cMatrixLC::SetIdentity(int n) {
    const int status = Resize(n, n);
    if (status != kStatusOK) return status;
    std::fill_n(mValues.get(), elementCount(), 0.0);
    for (int i = 0; i < n; ++i) mValues[index(i, i)] = 1.0;
    return kStatusOK;
}

int cMatrixLC::Multiply(const cMatrixLC& A, const cMatrixLC& B) {
    const int status = Resize(A.mRow, B.mColumn);
    if (status != kStatusOK) return status;
    for (int i = 0; i < A.mRow; ++i) {
        for (int j = 0; j < B.mColumn; ++j) {
            double sum = 0.0;
            for (int k = 0; k < A.mColumn; ++k) sum += A.value(i, k) * B.value(k, j);
            mValues[index(i, j)] = sum;
        }
    }
    return kStatusOK;
}

int cMatrixLC::MultiplyVector(const cMatrixLC& A, const double* v, int stride) {
    const int status = Resize(A.mRow, 1);
    if (status != kStatusOK) return status;
    for (int i = 0; i < A.mRow; ++i) {
        double sum = 0.0;
        // A stride of 3 reads v[0], v[3], v[6], which is one column of a row-major matrix three
        // wide.
        for (int j = 0; j < A.mColumn; ++j) sum += A.value(i, j) * v[j * stride];
        mValues[i] = sum;
    }
    return kStatusOK;
}

int cMatrixLC::Transpose(const cMatrixLC& A) {
    const int status = Resize(A.mColumn, A.mRow);
    if (status != kStatusOK) return status;
    for (int i = 0; i < mRow; ++i) {
        for (int j = 0; j < mColumn; ++j) mValues[index(i, j)] = A.value(j, i);
    }
    return kStatusOK;
}

int cMatrixLC::Invert() {
    cMatrixLC identity;
    int status = identity.SetIdentity(mRow);
    if (status != kStatusOK) return status;
    double sign = 0.0;
    status = luDecompose(sign);
    if (status != kStatusOK) return status;
    // Solving for row r of the identity gives column r of the inverse.
    for (int r = 0; r < mRow; ++r) luBackSubstitute(identity.mValues.get() + identity.index(r, 0));
    return Transpose(identity);
}

int cMatrixLC::luDecompose(double& sign) {
    // Only a square matrix has an LU factorisation.
    if (mRow != mColumn) return kStatusSingular;
    return FactoriseKeepingWorkArrays(mValues.get(), mRow, mPivot, mScale, sign);
}

void cMatrixLC::luBackSubstitute(double* b) const {
    // Without factors b keeps its input, and the caller gets no signal.
    if (!mPivot || !mScale || mRow != mColumn) return;
    LUBackSubstitute(mValues.get(), mRow, mPivot.get(), b);
}

void cMatrixLC::CopyTo(double* destination) const {
    std::copy_n(mValues.get(), elementCount(), destination);
}

void cMatrixLC::CopyFrom(const double* source) { std::copy_n(source, elementCount(), mValues.get()); }

}  // namespace mv::engine

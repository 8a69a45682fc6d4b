/*
 * Implements the matrix on top of the double collection: element-wise work and products go to the
 * shared engine, while reshaping, reductions and row sorting are done here. Methods either change
 * the matrix in place or return a new one. The LU state consists of the values themselves plus the
 * pivot and scale arrays, so luDecompose must run before luBackSubstitute, and any resize discards
 * the two arrays.
 */
#include "engine/containers/MatrixDC.h"

#include "engine/containers/MathEngine.h"
#include "engine/core/Status.h"
#include "engine/numerics/HeapSort.h"
#include "engine/numerics/LUDecomposition.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

namespace mv::engine {

namespace {

template <class T>
std::unique_ptr<T[]> copyArray(const T* source, int count) {
    if (source == nullptr) return nullptr;
    std::unique_ptr<T[]> copy(new T[count]);
    std::copy_n(source, count, copy.get());
    return copy;
}

}  // namespace

cMatrixDC::cMatrixDC(const cDataCollection& other) : cDataCollection(other) {
    copyFactorsFrom(other);
}

cMatrixDC::cMatrixDC(const cMatrixDC& other) : cDataCollection(other) { copyFactorsFrom(other); }

// The order matters: CopyFrom sets the row count that sizes the arrays, and its resize drops the
// old ones. Copying the factors first would lose them again.
cMatrixDC& cMatrixDC::operator=(const cDataCollection& other) {
    if (this == &other) return *this;
    CopyFrom(other);
    copyFactorsFrom(other);
    return *this;
}

// The cast selects the overload above; without it this operator would call itself without end.
cMatrixDC& cMatrixDC::operator=(const cMatrixDC& other) {
    return *this = static_cast<const cDataCollection&>(other);
}

cMatrixDC::~cMatrixDC() = default;

// The cast finds out at run time whether the source is a matrix; a plain collection has no pivot
// or scale to copy. Both arrays hold one entry per row, so mNumItems must already be the source's.
void cMatrixDC::copyFactorsFrom(const cDataCollection& other) {
    const auto* matrix = dynamic_cast<const cMatrixDC*>(&other);
    if (matrix == nullptr) return;
    mPivot = copyArray(matrix->mPivot.get(), mNumItems);
    mScale = copyArray(matrix->mScale.get(), mNumItems);
}

// The arrays are dropped even when the shape stays the same, because callers resize just before
// writing new values.
int cMatrixDC::resize(int numItems, int itemSize) {
    mPivot.reset();
    mScale.reset();
    return cDataCollection::resize(numItems, itemSize);
}

// The result starts as a copy because the engine does not size its target; this also carries over
// the description.
cMatrixDC cMatrixDC::add(const cDataCollection& inmatrix1) const {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 296);
    cMatrixDC result(*this);
    cMathEngine::shared().AddElements(*this, inmatrix1, result);
    return result;
}

cMatrixDC cMatrixDC::sub(const cDataCollection& inmatrix1) const {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 377);
    cMatrixDC result(*this);
    cMathEngine::shared().SubtractElements(*this, inmatrix1, result);
    return result;
}

cMatrixDC cMatrixDC::multiplyElement(const cDataCollection& inmatrix1) const {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 642);
    cMatrixDC result(*this);
    cMathEngine::shared().MultiplyElements(*this, inmatrix1, result);
    return result;
}

cMatrixDC cMatrixDC::product(const cDataCollection& B) const {
    cMatrixDC result;
    cMathEngine::shared().Multiply(*this, B, result);
    return result;
}

int cMatrixDC::addMatrix(const cDataCollection& inmatrix1) {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 333);
    return cMathEngine::shared().AddElements(*this, inmatrix1, *this);
}

int cMatrixDC::subtract(const cDataCollection& inmatrix1) {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 421);
    return cMathEngine::shared().SubtractElements(*this, inmatrix1, *this);
}

int cMatrixDC::multiply(const cDataCollection& inmatrix1) {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 610);
    return cMathEngine::shared().MultiplyElements(*this, inmatrix1, *this);
}

// A zero divisor is not singled out: in IEEE arithmetic it gives an infinity, or NaN for 0 / 0.
int cMatrixDC::divide(const cDataCollection& inmatrix1) {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 748);
    const int count = mNumItems * mItemSize;
    for (int i = 0; i < count; ++i) (*this)[i] /= inmatrix1[i];
    return 1;
}

int cMatrixDC::power(const cDataCollection& inmatrix1) {
    ENGINE_ASSERT(sameSize(inmatrix1), "MatrixDC", 1409);
    return cMathEngine::shared().PowerElements(*this, inmatrix1, *this);
}

int cMatrixDC::sqrt() { return cMathEngine::shared().SqrtElements(*this, *this); }

void cMatrixDC::addScalar(double x) {
    std::for_each(mData.get(), mData.get() + valueCount(), [x](double& v) { v += x; });
}

void cMatrixDC::multiplyScalar(double x) {
    std::for_each(mData.get(), mData.get() + valueCount(), [x](double& v) { v *= x; });
}

// Multiplies by the reciprocal, so the last bit can differ from a true division.
void cMatrixDC::divideScalar(double x) { multiplyScalar(1.0 / x); }

void cMatrixDC::clampMin(double x) {
    std::for_each(mData.get(), mData.get() + valueCount(), [x](double& v) {
        // The negated test also catches NaN, for which v >= x is false. With x = 0, both -2 and
        // NaN become 0.
        if (!(v >= x)) v = x;
    });
}

void cMatrixDC::identity(int n) {
    zeros(n, n);
    for (int i = 0; i < n; ++i) mData[index(i, i)] = 1.0;
}

void cMatrixDC::zeros(int rows, int columns) {
    resize(rows, columns);
    // resize leaves old or uninitialised values in the buffer, so they have to be overwritten
    // here.
    std::fill_n(mData.get(), valueCount(), 0.0);
}

// Re-shapes the matrix and sets its values to 1.
void cMatrixDC::fill(int rows, int columns) {
    resize(rows, columns);
    std::fill_n(mData.get(), valueCount(), 1.0);
}

void cMatrixDC::transpose() {
    if (mNumItems == 1 || mItemSize == 1) {
        // A vector's values already lie in the transposed order.
        resize(mItemSize, mNumItems);
        return;
    }
    // transposeFrom re-shapes and overwrites this matrix while reading its argument, so the source
    // has to be a separate copy.
    const cMatrixDC copy(*this);
    transposeFrom(copy);
}

cMatrixDC cMatrixDC::transposed() const {
    cMatrixDC result(*this);
    result.transpose();
    return result;
}

void cMatrixDC::transposeFrom(const cDataCollection& B) {
    const int rows = B.mItemSize;
    const int columns = B.mNumItems;
    resize(rows, columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) mData[index(r, c)] = B.GetItem(c, r);
    }
}

// Both bounds are inclusive and count from 0: rows 1 to 3 with columns 2 to 2 give a 3 x 1 result.
cMatrixDC cMatrixDC::subMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn) const {
    cMatrixDC result(lastRow - firstRow + 1, lastColumn - firstColumn + 1);
    for (int r = 0; r < result.mNumItems; ++r) {
        for (int c = 0; c < result.mItemSize; ++c) {
            result.SetItem(r, c, GetItem(firstRow + r, firstColumn + c));
        }
    }
    return result;
}

// Tiles the matrix m times down and n times across by wrapping the indices. A 2 x 3 matrix
// repeated 2 by 2 becomes 4 x 6, and its element (3, 4) comes from (1, 1).
cMatrixDC cMatrixDC::repeat(int m, int n) const {
    cMatrixDC result(m * mNumItems, n * mItemSize);
    for (int r = 0; r < result.mNumItems; ++r) {
        for (int c = 0; c < result.mItemSize; ++c) {
            result.SetItem(r, c, GetItem(r % mNumItems, c % mItemSize));
        }
    }
    return result;
}

cMatrixDC cMatrixDC::sumRows() const {
    cMatrixDC result(mNumItems, 1);
    for (int r = 0; r < mNumItems; ++r) {
        double sum = 0.0;
        for (int c = 0; c < mItemSize; ++c) sum += GetItem(r, c);
        result.SetItem(r, 0, sum);
    }
    return result;
}

cMatrixDC cMatrixDC::maxColumns() const {
    cMatrixDC result(1, mItemSize);
    for (int c = 0; c < mItemSize; ++c) {
        double largest = GetItem(0, c);
        for (int r = 1; r < mNumItems; ++r) {
            // Comparisons with NaN are false, so a NaN below the first row is passed over, while
            // one in the first row remains the column's result.
            if (GetItem(r, c) >= largest) largest = GetItem(r, c);
        }
        result.SetItem(0, c, largest);
    }
    return result;
}

double cMatrixDC::sum() const {
    return std::accumulate(mData.get(), mData.get() + valueCount(), 0.0);
}

// Needs at least one value, which the checked read of position 0 asserts.
double cMatrixDC::max() const {
    double largest = (*this)[0];
    for (std::size_t i = 1; i < valueCount(); ++i) largest = std::max(largest, mData[i]);
    return largest;
}

namespace {

// Sorts rows[0..count) of matrix by the key columns keys[key..], recursing into runs of equal
// keys with the next key column.
void sortRowIndices(const cMatrixDC& matrix, int* rows, int count, const std::vector<int>& keys,
                    std::size_t key, bool descending) {
    std::vector<double> values(count);
    std::vector<int> positions(count);
    for (int i = 0; i < count; ++i) {
        values[i] = matrix.GetItem(rows[i], keys[key]);
        positions[i] = i;
    }
    if (descending) {
        HeapSortWithIndexDescending(count, values.data(), positions.data());
    } else {
        HeapSortWithIndex(count, values.data(), positions.data());
    }
    // positions refers to places within this run, not to matrix rows, so it is mapped through
    // rows. Rows (4, 7, 9) with keys (0.3, 0.1, 0.2) sort ascending to positions (1, 2, 0), hence
    // rows (7, 9, 4).
    std::vector<int> sorted(count);
    for (int i = 0; i < count; ++i) sorted[i] = rows[positions[i]];
    std::copy(sorted.begin(), sorted.end(), rows);
    // Rows that tie on the last key keep the order the heap sort gave them, which need not be
    // their original one.
    if (key + 1 >= keys.size()) return;
    // Equal keys are now adjacent. Keys 1, 1, 2 form the runs [0, 2) and [2, 3), and only the
    // first needs the next key.
    for (int first = 0; first < count;) {
        int end = first + 1;
        while (end < count && values[end] == values[first]) ++end;
        if (end - first >= 2) sortRowIndices(matrix, rows + first, end - first, keys, key + 1, descending);
        first = end;
    }
}

}  // namespace

cMatrixDC cMatrixDC::sortRows(int keysFromLast, cDataCollectionInt& order, int descending) const {
    // With at most one row, a copy is returned before order is touched.
    if (mNumItems <= 1) return cMatrixDC(static_cast<const cDataCollection&>(*this));
    std::vector<int> keys(mItemSize);
    std::iota(keys.begin(), keys.end(), 0);
    // A nonzero flag makes the last column the primary key: three columns are then compared in the
    // order 2, 1, 0.
    if (keysFromLast != 0) std::reverse(keys.begin(), keys.end());
    std::vector<int> rows(mNumItems);
    std::iota(rows.begin(), rows.end(), 0);
    if (!keys.empty()) sortRowIndices(*this, rows.data(), mNumItems, keys, 0, descending == 1);
    order.resize(mNumItems, 1);
    std::copy(rows.begin(), rows.end(), order.mData.get());
    cMatrixDC result = permuteRows(order);
    // permuteRows stored the permutation as a pivot array; the sorted matrix hands it back through
    // order instead.
    result.mPivot.reset();
    return result;
}

// Row r of the result is row order[r] of this matrix, so order (2, 0, 1) puts row 2 first. The
// result has one row per index, and a copy of the indices becomes its pivot array.
cMatrixDC cMatrixDC::permuteRows(const cDataCollectionInt& order) const {
    cMatrixDC result(order.mNumItems, mItemSize);
    for (int r = 0; r < result.mNumItems; ++r) result.SetItem(r, GetItem(order.mData[r]));
    result.mPivot = copyArray(order.mData.get(), order.mNumItems);
    return result;
}

int cMatrixDC::luDecompose(double& sign) {
    // Only a square matrix has an LU factorisation to invert or solve with.
    if (mNumItems != mItemSize) return kStatusSingular;
    // The factors take the place of the matrix's values, so a caller that still needs the original
    // must work on a copy.
    return FactoriseKeepingWorkArrays(mData.get(), mNumItems, mPivot, mScale, sign);
}

void cMatrixDC::luBackSubstitute(double* b) const {
    // Both arrays are tested because permuteRows sets a pivot without a scale, which does not mean
    // the values are factors. In these cases b stays as it was.
    if (!mPivot || !mScale || mNumItems != mItemSize) return;
    LUBackSubstitute(mData.get(), mNumItems, mPivot.get(), b);
}

bool cMatrixDC::invert() { return cMathEngine::shared().Invert(*this) == 0; }

// Euclidean distance between two points of three values each: (50, 3, 4) and (50, 0, 0) are 5
// apart.
double LabDistance(const double* p, const double* q) {
    const double d0 = p[0] - q[0];
    const double d1 = p[1] - q[1];
    const double d2 = p[2] - q[2];
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

}  // namespace mv::engine

// A data collection read as a row-major matrix (one item per row) with the arithmetic, shaping,
// reduction and sorting of the engine, and the work arrays of its last LU factorisation.
#pragma once

#include "engine/containers/DataCollection.h"
#include "engine/containers/DataCollectionInt.h"

#include <memory>

namespace mv::engine {

class cMatrixDC : public cDataCollection {
public:
    // Row interchanges of the last luDecompose, or the row permutation of permuteRows.
    std::unique_ptr<int[]> mPivot;
    // Reciprocal row maxima of the last luDecompose.
    std::unique_ptr<double[]> mScale;

    cMatrixDC(int rows, int columns, const double* data) : cDataCollection(rows, columns, data) {}
    cMatrixDC(int rows, int columns) : cDataCollection(rows, columns) {}
    cMatrixDC() = default;
    explicit cMatrixDC(const cDataCollection& other);
    cMatrixDC(const cMatrixDC& other);
    cMatrixDC& operator=(const cDataCollection& other);
    cMatrixDC& operator=(const cMatrixDC& other);
    ~cMatrixDC() override;

    // Any re-shape, also one to the same counts, forgets the factorisation.
    int resize(int numItems, int itemSize) override;

    int index(int r, int c) const {
        ENGINE_ASSERT(r >= 0, "MatrixDC", 91);
        ENGINE_ASSERT(r < mNumItems, "MatrixDC", 91);
        ENGINE_ASSERT(c >= 0, "MatrixDC", 91);
        ENGINE_ASSERT(c < mItemSize, "MatrixDC", 91);
        return r * mItemSize + c;
    }
    bool sameSize(const cDataCollection& other) const {
        return mNumItems == other.mNumItems && mItemSize == other.mItemSize;
    }

    // New matrices; the operands stay unchanged.
    cMatrixDC add(const cDataCollection& inmatrix1) const;
    cMatrixDC sub(const cDataCollection& inmatrix1) const;
    cMatrixDC multiplyElement(const cDataCollection& inmatrix1) const;
    // The matrix product this * B.
    cMatrixDC product(const cDataCollection& B) const;
    cMatrixDC transposed() const;
    // Rows firstRow..lastRow and columns firstColumn..lastColumn, bounds inclusive.
    cMatrixDC subMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn) const;
    // This matrix tiled m times down and n times across.
    cMatrixDC repeat(int m, int n) const;
    cMatrixDC sumRows() const;
    cMatrixDC maxColumns() const;
    // Rows sorted lexicographically, keys from the first column or (keysFromLast) the last;
    // order receives the source row of every sorted row.
    cMatrixDC sortRows(int keysFromLast, cDataCollectionInt& order, int descending) const;
    // Row i of the result is row order[i] of this matrix; its mPivot receives order.
    cMatrixDC permuteRows(const cDataCollectionInt& order) const;

    // In place, element-wise; each returns 1.
    int addMatrix(const cDataCollection& inmatrix1);
    int subtract(const cDataCollection& inmatrix1);
    int multiply(const cDataCollection& inmatrix1);
    int divide(const cDataCollection& inmatrix1);
    int power(const cDataCollection& inmatrix1);
    int sqrt();
    void addScalar(double x);
    void multiplyScalar(double x);
    void divideScalar(double x);
    // Every element below x, and every NaN, becomes x.
    void clampMin(double x);

    void identity(int n);
    void zeros(int rows, int columns);
    void fill(int rows, int columns);
    void transpose();
    void transposeFrom(const cDataCollection& B);

    double sum() const;
    double max() const;

    // 0, 2 (memory) or 70 (singular, or not square); sign receives +1.0 or -1.0.
    int luDecompose(double& sign);
    // Solves with the stored factors; b receives the solution. Does nothing without factors.
    void luBackSubstitute(double* b) const;
    // In place inverse; false when singular.
    bool invert();

private:
    void copyFactorsFrom(const cDataCollection& other);
};

// Euclidean distance between two triples.
double LabDistance(const double* p, const double* q);

}  // namespace mv::engine

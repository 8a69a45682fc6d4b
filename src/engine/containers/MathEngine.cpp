/*
 * Does the matrix arithmetic with plain loops over collections, keeping no state between calls.
 * The element-wise methods pass a small lambda to one of two shared loops and leave the shape of C
 * alone, whereas Multiply shapes C itself. Solve builds on Invert, which relies on the LU methods
 * of cMatrixDC and so works on a matrix rather than on any collection.
 */
#include "engine/containers/MathEngine.h"

#include "engine/containers/MatrixDC.h"

#include <cmath>

namespace mv::engine {

namespace {

// constinit has the instance ready before dynamic initialisation starts, so constructors of static
// objects can already use it.
constinit const cMathEngine gMathEngine;

// Walks A's values by flat position, so B and C need enough values but not the same shape. C may
// be A or B, because position i is read before it is written and is not read again.
template <class Op>
int elementWise(const cDataCollection& A, const cDataCollection& B, cDataCollection& C, Op op) {
    const int count = A.mNumItems * A.mItemSize;
    for (int i = 0; i < count; ++i) C[i] = op(A[i], B[i]);
    return 1;
}

template <class Op>
int elementWise(const cDataCollection& A, cDataCollection& C, Op op) {
    const int count = A.mNumItems * A.mItemSize;
    for (int i = 0; i < count; ++i) C[i] = op(A[i]);
    return 1;
}

}  // namespace

const cMathEngine& cMathEngine::shared() { return gMathEngine; }

cMathEngine* cMathEngine::Create() const { return new cMathEngine(); }

// C must be a different object from A and B, since it is re-shaped and written while they are
// still being read. A 2 x 3 matrix times a 3 x 4 one gives 2 x 4, each value a sum of three
// products.
int cMathEngine::Multiply(const cDataCollection& A, const cDataCollection& B,
                          cDataCollection& C) const {
    // These reads of item 0 are made for their assertion alone, which requires at least one row;
    // the third applies it to the re-shaped C.
    A.GetItem(0);
    B.GetItem(0);
    C.resize(A.mNumItems, B.mItemSize);
    C.GetItem(0);
    for (int i = 0; i < A.mNumItems; ++i) {
        for (int j = 0; j < B.mItemSize; ++j) {
            double sum = 0.0;
            // The inner dimensions are not compared; the element accessor stops a short B.
            for (int k = 0; k < A.mItemSize; ++k) sum += A.GetItem(i, k) * B.GetItem(k, j);
            C(i, j) = sum;
        }
    }
    return 1;
}

int cMathEngine::MultiplyMatrices(const cDataCollection& A, const cDataCollection& B,
                                  cDataCollection& C) const {
    return Multiply(A, B, C);
}

// Works on copies, so A and B keep their values and C may be either of them. A flag transposes
// only when it is exactly 1.
int cMathEngine::MultiplyTransposed(const cDataCollection& A, const cDataCollection& B,
                                    cDataCollection& C, int transposeA, int transposeB) const {
    cMatrixDC a(A);
    cMatrixDC b(B);
    if (transposeA == 1) a.transpose();
    if (transposeB == 1) b.transpose();
    return Multiply(a, b, C);
}

int cMathEngine::PowerElements(const cDataCollection& A, const cDataCollection& B,
                               cDataCollection& C) const {
    return elementWise(A, B, C, [](double a, double b) { return std::pow(a, b); });
}

int cMathEngine::PowerScalar(const cDataCollection& A, double x, cDataCollection& C) const {
    return elementWise(A, C, [x](double a) { return std::pow(a, x); });
}

int cMathEngine::ExpElements(const cDataCollection& A, cDataCollection& C) const {
    return elementWise(A, C, [](double a) { return std::exp(a); });
}

int cMathEngine::SqrtElements(const cDataCollection& A, cDataCollection& C) const {
    return elementWise(A, C, [](double a) { return std::sqrt(a); });
}

int cMathEngine::AddElements(const cDataCollection& A, const cDataCollection& B,
                             cDataCollection& C) const {
    return elementWise(A, B, C, [](double a, double b) { return a + b; });
}

int cMathEngine::SubtractElements(const cDataCollection& A, const cDataCollection& B,
                                  cDataCollection& C) const {
    return elementWise(A, B, C, [](double a, double b) { return a - b; });
}

int cMathEngine::SquareElements(const cDataCollection& A, cDataCollection& C) const {
    return elementWise(A, C, [](double a) { return a * a; });
}

int cMathEngine::MultiplyElements(const cDataCollection& A, const cDataCollection& B,
                                  cDataCollection& C) const {
    return elementWise(A, B, C, [](double a, double b) { return a * b; });
}

// The factors overwrite M, then each row of the identity is solved in place as a right-hand side.
int cMathEngine::Invert(cMatrixDC& M) const {
    const int n = M.mNumItems;
    cMatrixDC E;
    E.identity(n);
    double sign = 0.0;
    if (M.luDecompose(sign) != 0) return 1;
    // Solving for row r of the identity gives column r of the inverse.
    for (int r = 0; r < n; ++r) M.luBackSubstitute(E.GetItem(r));
    // The solutions lie in E as rows, so they are transposed into M; the resize in transposeFrom
    // also drops the pivot and scale arrays, which belonged to the factors.
    M.transposeFrom(E);
    return 0;
}

// Inverts a copy, so A stays intact. C must not be B, which the final product still reads.
int cMathEngine::Solve(const cDataCollection& A, const cDataCollection& B,
                       cDataCollection& C) const {
    cMatrixDC inverse(A);
    if (Invert(inverse) != 0) return 0;
    MultiplyMatrices(inverse, B, C);
    return 1;
}

double cMathEngine::Norm(const cDataCollection& A) const {
    double sum = 0.0;
    const int count = A.mNumItems * A.mItemSize;
    for (int i = 0; i < count; ++i) sum += A[i] * A[i];
    return std::sqrt(sum);
}

// C is filled by flat position and not re-shaped, so it needs at least one value per row of A.
// Rows (3, 4) and (0, 2) give 5 and 2.
void cMathEngine::RowNorms(const cDataCollection& A, cDataCollection& C) const {
    for (int i = 0; i < A.mNumItems; ++i) {
        double sum = 0.0;
        for (int j = 0; j < A.mItemSize; ++j) sum += A.GetItem(i, j) * A.GetItem(i, j);
        C[i] = std::sqrt(sum);
    }
}

}  // namespace mv::engine

/*
 * These tests cover the matrix class, the shared math engine and the plain LU routines, mostly
 * with matrices small enough to work out by hand. Values are given row by row. Factorising
 * overwrites a matrix with its factors and records the row exchanges in its pivot array, which
 * back substitution then needs. Success is reported differently by layer: the LU functions return
 * 0, while the engine's solver returns 1.
 */
#include "AssertionMessage.h"
#include "engine/containers/MathEngine.h"
#include "engine/containers/MatrixDC.h"
#include "engine/numerics/LUDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace mv::engine {
namespace {

using test::assertionMessage;

// The constructor receives a bare pointer, so the list must hold rows times columns values.
cMatrixDC matrix(int rows, int columns, std::vector<double> values) {
    return cMatrixDC(rows, columns, values.data());
}

void expectMatrix(const cMatrixDC& m, int rows, int columns, const std::vector<double>& values,
                  double tolerance = 1e-12) {
    // A wrong shape ends the helper here, before the loop could index past the matrix or the
    // expected values. The calling test carries on.
    ASSERT_EQ(m.mNumItems, rows);
    ASSERT_EQ(m.mItemSize, columns);
    for (int i = 0; i < rows * columns; ++i) EXPECT_NEAR(m[i], values[i], tolerance) << "at " << i;
}

double binomial(int n, int k) {
    double result = 1.0;
    // Multiplying before dividing keeps each partial result a whole number. For binomial(5, 2) the
    // steps are 1 * 4 / 1 = 4 and 4 * 5 / 2 = 10.
    for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
    return result;
}

TEST(MatrixDC, LuDecomposeExchangesRowsAndReportsSingularMatrices) {
    cMatrixDC swap = matrix(2, 2, {0, 1, 1, 0});
    double sign = 0.0;
    ASSERT_EQ(swap.luDecompose(sign), 0);
    // Row 0 has a zero on the diagonal, so it trades places with row 1. The second entry names its
    // own row, meaning no further exchange, and the single exchange turns the sign negative.
    EXPECT_EQ(swap.mPivot[0], 1);
    EXPECT_EQ(swap.mPivot[1], 1);
    EXPECT_EQ(sign, -1.0);

    cMatrixDC dependent = matrix(2, 2, {1, 2, 2, 4});
    EXPECT_EQ(dependent.luDecompose(sign), 70);

    cMatrixDC zeroRow = matrix(2, 2, {1, 2, 0, 0});
    EXPECT_EQ(zeroRow.luDecompose(sign), 70);
    // A row of zeros is refused before anything is overwritten, so the matrix still holds its
    // input.
    expectMatrix(zeroRow, 2, 2, {1, 2, 0, 0});

    cMatrixDC notSquare = matrix(2, 3, {1, 0, 0, 0, 1, 0});
    EXPECT_EQ(notSquare.luDecompose(sign), 70);
}

TEST(MatrixDC, InvertsSmallAndIllConditionedMatrices) {
    cMatrixDC m = matrix(2, 2, {4, 7, 2, 6});
    ASSERT_TRUE(m.invert());
    // The determinant is 4 * 6 - 7 * 2 = 10, giving (6, -7, -2, 4) / 10.
    expectMatrix(m, 2, 2, {0.6, -0.7, -0.2, 0.4});
    EXPECT_EQ(m.mPivot, nullptr);

    cMatrixDC singular = matrix(3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1});
    EXPECT_FALSE(singular.invert());

    // The 6 x 6 Hilbert matrix (condition number about 1.5e7) against its closed-form inverse.
    constexpr int n = 6;
    cMatrixDC hilbert(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) hilbert(i, j) = 1.0 / (i + j + 1);
    }
    // Inversion works in place, so a copy is inverted and the original stays available for the
    // product check.
    cMatrixDC inverse(hilbert);
    ASSERT_TRUE(inverse.invert());
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            // Indices count from 1 here. For i = j = 1 this is 1 * 6 * 6 * 1 = 36, while i = j = 5
            // gives 9 * 10 * 10 * 70 * 70 = 4,410,000. That spread is why the tolerance is
            // relative to the entry.
            const double exact = ((i + j) % 2 ? -1.0 : 1.0) * (i + j - 1) * binomial(n + i - 1, n - j) *
                                 binomial(n + j - 1, n - i) * std::pow(binomial(i + j - 2, i - 1), 2);
            EXPECT_NEAR(inverse(i - 1, j - 1), exact, std::fabs(exact) * 1e-7);
        }
    }
    const cMatrixDC identity = hilbert.product(inverse);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) EXPECT_NEAR(identity.GetItem(i, j), i == j ? 1.0 : 0.0, 1e-7);
    }
}

TEST(MatrixDC, SolvesThroughTheStoredFactors) {
    cMatrixDC a = matrix(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0});
    double sign = 0.0;
    ASSERT_EQ(a.luDecompose(sign), 0);
    double b[3] = {4, 5, 6};
    // The right-hand side is replaced by the solution. The third equation gives x = 6 at once, and
    // the other two then give y = 15 and z = -23.
    a.luBackSubstitute(b);
    EXPECT_NEAR(b[0], 6.0, 1e-12);
    EXPECT_NEAR(b[1], 15.0, 1e-12);
    EXPECT_NEAR(b[2], -23.0, 1e-12);

    // The matrix is built again because the first one now holds its factors.
    const cMatrixDC original = matrix(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0});
    cMatrixDC rhs = matrix(3, 1, {4, 5, 6});
    cMatrixDC x;
    EXPECT_EQ(cMathEngine::shared().Solve(original, rhs, x), 1);
    expectMatrix(x, 3, 1, {6, 15, -23}, 1e-12);
    EXPECT_EQ(cMathEngine::shared().Solve(matrix(2, 2, {1, 2, 2, 4}), rhs, x), 0);
}

TEST(PlainLU, TiedCandidatesPickTheLaterRowAndZeroPivotsAreReplaced) {
    // Both candidates of column 0 weigh 0: the later row wins, and its zero pivot becomes 1e-20.
    double a[4] = {0, 1, 0, 1};
    int pivot[2] = {-1, -1};
    double sign = 0.0;
    // The status is 0 although both rows are equal, so success here does not mean the matrix has
    // full rank.
    ASSERT_EQ(LUDecompose(a, 2, pivot, sign), 0);
    EXPECT_EQ(pivot[0], 1);
    EXPECT_EQ(pivot[1], 1);
    EXPECT_EQ(sign, -1.0);
    EXPECT_EQ(a[0], 1.0e-20);

    double zeroRow[4] = {1, 2, 0, 0};
    EXPECT_EQ(LUDecompose(zeroRow, 2, pivot, sign), 70);
}

TEST(PlainLU, LeadingZerosOfTheRightHandSideAreSkipped) {
    double a[9] = {4, 1, 2, 1, 5, 1, 2, 1, 6};
    int pivot[3];
    double sign = 0.0;
    ASSERT_EQ(LUDecompose(a, 3, pivot, sign), 0);
    // A unit vector as right-hand side yields one column of the inverse, and its two leading zeros
    // exercise the skipping.
    double b[3] = {0, 0, 1};
    LUBackSubstitute(a, 3, pivot, b);
    // Column 3 of the inverse of [[4,1,2],[1,5,1],[2,1,6]] (determinant 94).
    EXPECT_NEAR(b[0], -9.0 / 94.0, 1e-14);
    EXPECT_NEAR(b[1], -2.0 / 94.0, 1e-14);
    EXPECT_NEAR(b[2], 19.0 / 94.0, 1e-14);
}

TEST(MatrixDC, ArithmeticAgainstHandComputedResults) {
    const cMatrixDC a = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    const cMatrixDC b = matrix(3, 4, {1, 0, 2, 1, 0, 1, 1, 2, 1, 1, 0, 3});
    // The first entry is 1 * 1 + 2 * 0 + 3 * 1 = 4.
    expectMatrix(a.product(b), 2, 4, {4, 5, 4, 14, 10, 11, 13, 32});
    const cMatrixDC c = matrix(2, 3, {2, 2, 2, 0.5, 1, 3});
    expectMatrix(a.add(c), 2, 3, {3, 4, 5, 4.5, 6, 9});
    expectMatrix(a.sub(c), 2, 3, {-1, 0, 1, 3.5, 4, 3});
    expectMatrix(a.multiplyElement(c), 2, 3, {2, 4, 6, 2, 5, 18});

    // The methods from here on change the matrix itself, so they run on a copy. Note that multiply
    // works element by element, whereas product is the matrix product.
    cMatrixDC m(a);
    m.multiply(c);
    expectMatrix(m, 2, 3, {2, 4, 6, 2, 5, 18});
    m.divide(c);
    expectMatrix(m, 2, 3, {1, 2, 3, 4, 5, 6});
    m.addMatrix(c);
    m.subtract(c);
    m.power(matrix(2, 3, {2, 2, 2, 0.5, 0.5, 0.5}));
    expectMatrix(m, 2, 3, {1, 4, 9, 2, std::sqrt(5.0), std::sqrt(6.0)});
    // The first row goes from 1, 4, 9 to 1, 2, 3, and adding 1, doubling and dividing by 4 leaves
    // 1, 1.5, 2.
    m.sqrt();
    m.addScalar(1);
    m.multiplyScalar(2);
    m.divideScalar(4);
    expectMatrix(m, 2, 3, {1, 1.5, 2, 0.5 * (std::sqrt(2.0) + 1), 0.5 * (std::pow(5.0, 0.25) + 1),
                           0.5 * (std::pow(6.0, 0.25) + 1)});

    const cMathEngine& engine = cMathEngine::shared();
    cMatrixDC out;
    // With these flags the second operand is the transposed one: the first entry is 1 + 4 + 9 =
    // 14.
    engine.MultiplyTransposed(a, a, out, 0, 1);
    expectMatrix(out, 2, 2, {14, 32, 32, 77});
    cMatrixDC elementWise(a);
    engine.SquareElements(a, elementWise);
    expectMatrix(elementWise, 2, 3, {1, 4, 9, 16, 25, 36});
    engine.PowerScalar(a, 0.5, elementWise);
    EXPECT_DOUBLE_EQ(elementWise[3], 2.0);
    engine.ExpElements(a, elementWise);
    EXPECT_DOUBLE_EQ(elementWise[0], std::exp(1.0));
    const std::unique_ptr<cMathEngine> another(engine.Create());
    another->Multiply(a, b, out);
    expectMatrix(out, 2, 4, {4, 5, 4, 14, 10, 11, 13, 32});

    cMatrixDC clamped = matrix(1, 3, {-1, std::numeric_limits<double>::quiet_NaN(), 3});
    // NaN must become the minimum too, which a plain "less than" test would miss because
    // comparisons with NaN are false.
    clamped.clampMin(0.5);
    expectMatrix(clamped, 1, 3, {0.5, 0.5, 3});
}

TEST(MatrixDC, ShapingAndReductions) {
    cMatrixDC row = matrix(1, 5, {1, 2, 3, 4, 5});
    row.transpose();
    expectMatrix(row, 5, 1, {1, 2, 3, 4, 5});
    const cMatrixDC a = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    expectMatrix(a.transposed(), 3, 2, {1, 4, 2, 5, 3, 6});
    // Selects rows 0 to 1 and columns 1 to 2, both ends included.
    expectMatrix(a.subMatrix(0, 1, 1, 2), 2, 2, {2, 3, 5, 6});
    expectMatrix(a.repeat(2, 1), 4, 3, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6});
    expectMatrix(a.sumRows(), 2, 1, {6, 15});
    expectMatrix(matrix(2, 2, {1, 9, 7, 3}).maxColumns(), 1, 2, {7, 9});
    EXPECT_EQ(a.sum(), 21.0);
    EXPECT_EQ(a.max(), 6.0);

    cMatrixDC shaped;
    shaped.fill(2, 3);
    expectMatrix(shaped, 2, 3, {1, 1, 1, 1, 1, 1});
    shaped.identity(2);
    expectMatrix(shaped, 2, 2, {1, 0, 0, 1});
    shaped.zeros(0, 0);
    EXPECT_EQ(shaped.sum(), 0.0);

    const cMatrixDC norms = matrix(2, 2, {3, 4, 6, 8});
    cMatrixDC out(2, 1);
    cMathEngine::shared().RowNorms(norms, out);
    expectMatrix(out, 2, 1, {5, 10});
    EXPECT_DOUBLE_EQ(cMathEngine::shared().Norm(norms), std::sqrt(125.0));
}

TEST(MatrixDC, ResizeForgetsTheFactorisation) {
    cMatrixDC m = matrix(2, 2, {4, 7, 2, 6});
    double sign = 0.0;
    ASSERT_EQ(m.luDecompose(sign), 0);
    // A copy takes the pivots along, but a resize drops them even when the size stays the same.
    const cMatrixDC copy(m);
    ASSERT_NE(copy.mPivot, nullptr);
    m.resize(2, 2);
    EXPECT_EQ(m.mPivot, nullptr);
    EXPECT_EQ(m.mScale, nullptr);
}

TEST(MatrixDC, SortRowsLexicographically) {
    const cMatrixDC rows = matrix(3, 2, {1, 5, 0, 7, 1, 2});
    cDataCollectionInt order;
    const cMatrixDC ascending = rows.sortRows(0, order, 0);
    expectMatrix(ascending, 3, 2, {0, 7, 1, 2, 1, 5});
    EXPECT_EQ(order.mNumItems, 3);
    // The order lists source rows by their new position: row 1, which is (0, 7), comes first.
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 0);
    EXPECT_EQ(ascending.mPivot, nullptr);
    // Here column 1 is the key, giving 2, 5, 7. The last argument set to 1 reverses the order,
    // including among rows that tie on the first column.
    expectMatrix(rows.sortRows(1, order, 0), 3, 2, {1, 2, 1, 5, 0, 7});
    expectMatrix(rows.sortRows(0, order, 1), 3, 2, {1, 5, 1, 2, 0, 7});

    const cMatrixDC permuted = rows.permuteRows(order);
    expectMatrix(permuted, 3, 2, {1, 5, 1, 2, 0, 7});
    // The order is now 0, 2, 1 from the descending sort, and the permuted matrix keeps it as its
    // pivots, unlike a sorted one.
    EXPECT_EQ(permuted.mPivot[2], 1);
}

TEST(MatrixDC, SingularValueDecompositionReproducesItsInput) {
    cMatrixDC u, s, v;
    EXPECT_EQ(cMathEngine::shared().SingularValueDecomposition(matrix(2, 2, {3, 0, 0, 4}), u, s, v, 1), 1);
    // Singular values come out largest first, whatever their order in the input.
    expectMatrix(s, 2, 2, {4, 0, 0, 3});

    const cMatrixDC a = matrix(3, 2, {1, 2, 3, 4, 5, 6});
    cMathEngine::shared().SingularValueDecomposition(a, u, s, v, 1);
    EXPECT_EQ(u.mNumItems, 3);
    EXPECT_EQ(u.mItemSize, 2);
    EXPECT_EQ(s.mNumItems, 2);
    EXPECT_EQ(v.mNumItems, 2);
    EXPECT_GT(s(0, 0), s(1, 1));
    // The factors are checked through their product because the signs of matching columns in u and
    // v may flip together.
    expectMatrix(u.product(s).product(v.transposed()), 3, 2, {1, 2, 3, 4, 5, 6}, 1e-12);

    cMathEngine::shared().SingularValueDecomposition(a, u, s, v, 0);
    EXPECT_EQ(u.mItemSize, 3);
    EXPECT_EQ(s.mNumItems, 3);
    EXPECT_EQ(s.mItemSize, 2);
    EXPECT_EQ(v.mItemSize, 2);
    // The full form pads u with a zero column. It meets the extra row of s, so the product is
    // unaffected.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(u(r, 2), 0.0);
    expectMatrix(u.product(s).product(v.transposed()), 3, 2, {1, 2, 3, 4, 5, 6}, 1e-12);
    // Singular values of [[1,2],[3,4],[5,6]]: square roots of the eigenvalues of A^T A.
    const double trace = 35 + 56;
    // A^T A is [[35, 44], [44, 56]], so the trace is 91 and the determinant 24. The larger
    // eigenvalue is about 90.74 and its root about 9.53.
    const double det = 35 * 56 - 44 * 44;
    EXPECT_NEAR(s(0, 0), std::sqrt(trace / 2 + std::sqrt(trace * trace / 4 - det)), 1e-12);
}

TEST(MatrixDCDeathTest, SizeMismatchAndIndicesStop) {
    cMatrixDC a = matrix(2, 2, {1, 2, 3, 4});
    const cMatrixDC b = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    // The expected message includes the asserted expression and its position in the source, so
    // moving an assertion there means updating the number here.
    EXPECT_DEATH(a.add(b), assertionMessage("sameSize(inmatrix1)", "add", "MatrixDC", 296));
    EXPECT_DEATH(a.multiply(b), assertionMessage("sameSize(inmatrix1)", "multiply", "MatrixDC", 610));
    EXPECT_DEATH(a.index(2, 0), assertionMessage("r < mNumItems", "index", "MatrixDC", 91));
    EXPECT_DEATH(a.index(0, -1), assertionMessage("c >= 0", "index", "MatrixDC", 91));
    // The inner dimensions of a product are not compared; a short operand stops at its accessor.
    EXPECT_DEATH(b.product(a), "function GetItem, file dataColection, line 72");
}

}  // namespace
}  // namespace mv::engine

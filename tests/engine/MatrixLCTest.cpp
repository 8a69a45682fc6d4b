/*
 * Checks the matrix class through its public surface and its raw buffer: storage reuse on resize,
 * inversion, products, transposition, copying and solving, and the asserts that stop out-of-range
 * access. Matrices are filled from row-major lists. Factorisation has to come before back
 * substitution, because the solver works from the factors and pivot that it leaves in the matrix.
 */
#include "AssertionMessage.h"
#include "engine/containers/MatrixLC.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv::engine {
namespace {

using test::assertionMessage;

cMatrixLC make(int rows, int columns, std::vector<double> values) {
    cMatrixLC m(rows, columns);
    // CopyFrom receives only a pointer, so the list must hold at least rows * columns values.
    m.CopyFrom(values.data());
    return m;
}

TEST(MatrixLC, ResizeKeepsTheBufferOnlyWhileItIsLargeEnough) {
    cMatrixLC m = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
    double sign = 0.0;
    ASSERT_EQ(m.luDecompose(sign), 0);
    const double* buffer = m.mValues.get();
    // 1 x 9 needs the same nine values as 3 x 3, so nothing is reallocated and the pivot array
    // stays.
    ASSERT_EQ(m.Resize(1, 9), 0);
    EXPECT_EQ(m.mValues.get(), buffer);
    EXPECT_NE(m.mPivot, nullptr);
    ASSERT_EQ(m.Resize(3, 3), 0);
    EXPECT_EQ(m.mValues.get(), buffer);
    EXPECT_EQ(m.mPivot, nullptr);  // more rows than 1
    // Twelve values no longer fit in nine, which forces a new buffer; shrinking afterwards keeps
    // the larger one.
    ASSERT_EQ(m.Resize(4, 3), 0);
    EXPECT_NE(m.mValues.get(), buffer);
    const double* grown = m.mValues.get();
    ASSERT_EQ(m.Resize(3, 3), 0);
    EXPECT_EQ(m.mValues.get(), grown);
}

TEST(MatrixLC, InvertMultiplyAndTranspose) {
    cMatrixLC identity;
    identity.SetIdentity(3);
    cMatrixLC inverse(identity);
    ASSERT_EQ(inverse.Invert(), 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(inverse.mValues[i], identity.mValues[i]);

    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {6, -7, -2, 4} / 10.
    cMatrixLC a = make(2, 2, {4, 7, 2, 6});
    ASSERT_EQ(a.Invert(), 0);
    const std::vector<double> expected = {0.6, -0.7, -0.2, 0.4};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.mValues[i], expected[i], 1e-12);

    cMatrixLC zeroRow = make(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
    EXPECT_EQ(zeroRow.Invert(), 70);

    cMatrixLC product;
    product.Multiply(make(2, 3, {1, 2, 3, 4, 5, 6}), make(3, 1, {1, 0, -1}));
    EXPECT_EQ(product.mRow, 2);
    EXPECT_EQ(product.value(1, 0), -2.0);

    // With a stride of 2 only 1, 2 and 3 are read; any 99 picked up would spoil the sum of 6.
    const double v[6] = {1, 99, 2, 99, 3, 99};
    cMatrixLC column;
    column.MultiplyVector(make(1, 3, {1, 1, 1}), v, 2);
    EXPECT_EQ(column.value(0, 0), 6.0);

    cMatrixLC t;
    t.Transpose(make(2, 3, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.mRow, 3);
    EXPECT_EQ(t.value(2, 1), 6.0);
    t.setValue(0, 0, 9.0);
    double out[6];
    t.CopyTo(out);
    EXPECT_EQ(out[0], 9.0);
}

TEST(MatrixLC, ACopyOfAFactorisedMatrixSolvesTheSame) {
    cMatrixLC m = make(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0});
    double sign = 0.0;
    ASSERT_EQ(m.luDecompose(sign), 0);
    cMatrixLC copy;
    copy = m;
    // Back substitution overwrites its argument with the solution, here (6, 15, -23), so each
    // matrix needs its own right-hand side.
    double b1[3] = {4, 5, 6};
    double b2[3] = {4, 5, 6};
    m.luBackSubstitute(b1);
    copy.luBackSubstitute(b2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b1[i], b2[i]);
    EXPECT_NEAR(b2[1], 15.0, 1e-12);
}

TEST(MatrixLCDeathTest, OutOfRangeElementsStop) {
    cMatrixLC m(2, 2);
    EXPECT_DEATH(m.setValue(2, 0, 1.0), assertionMessage("row < mRow", "setValue", "matrixlc", 77));
    EXPECT_DEATH(m.setValue(0, -1, 1.0), assertionMessage("column >= 0", "setValue", "matrixlc", 77));
    EXPECT_DEATH(m.index(0, 2), assertionMessage("c < mColumn", "index", "matrixlc", 35));
}

}  // namespace
}  // namespace mv::engine

// The stateless engine behind the heavier matrix operations. One instance serves the whole
// process; the element-wise operations run over A's values and need B and C at least as large.
#pragma once

#include "engine/containers/DataCollection.h"

namespace mv::engine {

class cMatrixDC;

class cMathEngine {
public:
    constexpr cMathEngine() = default;
    virtual ~cMathEngine() = default;

    // A = U * S * V^T; economy 1 gives the thin factors. Always 1.
    virtual int SingularValueDecomposition(const cDataCollection& A, cMatrixDC& U, cMatrixDC& S,
                                           cMatrixDC& V, int economy) const;
    // C = A * B, C re-shaped to A's rows x B's columns.
    virtual int Multiply(const cDataCollection& A, const cDataCollection& B, cDataCollection& C) const;
    virtual int MultiplyMatrices(const cDataCollection& A, const cDataCollection& B,
                                 cDataCollection& C) const;
    virtual int MultiplyTransposed(const cDataCollection& A, const cDataCollection& B,
                                   cDataCollection& C, int transposeA, int transposeB) const;
    virtual int PowerElements(const cDataCollection& A, const cDataCollection& B,
                              cDataCollection& C) const;
    virtual int PowerScalar(const cDataCollection& A, double x, cDataCollection& C) const;
    virtual int ExpElements(const cDataCollection& A, cDataCollection& C) const;
    virtual int SqrtElements(const cDataCollection& A, cDataCollection& C) const;
    // Inverts the square matrix M in place: 0, or 1 when it is singular.
    virtual int Invert(cMatrixDC& M) const;
    // C = A^-1 * B: 1, or 0 when A is singular (C untouched).
    virtual int Solve(const cDataCollection& A, const cDataCollection& B, cDataCollection& C) const;
    // Frobenius norm.
    virtual double Norm(const cDataCollection& A) const;
    // C[i] = Euclidean norm of row i of A.
    virtual void RowNorms(const cDataCollection& A, cDataCollection& C) const;
    virtual cMathEngine* Create() const;
    virtual int AddElements(const cDataCollection& A, const cDataCollection& B,
                            cDataCollection& C) const;
    virtual int SubtractElements(const cDataCollection& A, const cDataCollection& B,
                                 cDataCollection& C) const;
    virtual int SquareElements(const cDataCollection& A, cDataCollection& C) const;
    virtual int MultiplyElements(const cDataCollection& A, const cDataCollection& B,
                                 cDataCollection& C) const;

    // The process-wide instance.
    static const cMathEngine& shared();
};

}  // namespace mv::engine

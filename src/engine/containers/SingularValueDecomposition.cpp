// Golub-Reinsch singular value decomposition: Householder bidiagonalisation followed by
// implicit-shift QR sweeps.
#include "engine/containers/MathEngine.h"
#include "engine/containers/MatrixDC.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mv::engine {

namespace {

// Dividing by the larger magnitude keeps the squares from overflowing. For 3 and 4 the ratio is
// 0.75 and the result 4 * 1.25 = 5.
double hypotenuse(double a, double b) {
    const double absA = std::fabs(a);
    const double absB = std::fabs(b);
    if (absA > absB) return absA * std::sqrt(1.0 + (absB / absA) * (absB / absA));
    return absB == 0.0 ? 0.0 : absB * std::sqrt(1.0 + (absA / absB) * (absA / absB));
}

// A zero sign counts as positive, so a reflection whose leading entry is 0 still gets a nonzero g.
double withSignOf(double magnitude, double sign) {
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Working storage: a (m x n) becomes the left factor, v (n x n) the right one, w the singular
// values. Returns false when a singular value does not converge within 30 sweeps.
bool decompose(int m, int n, std::vector<double>& aValues, std::vector<double>& w,
               std::vector<double>& vValues) {
    auto a = [&](int r, int c) -> double& { return aValues[static_cast<std::size_t>(r) * n + c]; };
    auto v = [&](int r, int c) -> double& { return vValues[static_cast<std::size_t>(r) * n + c]; };
    std::vector<double> rv1(n, 0.0);
    double g = 0.0, scale = 0.0, anorm = 0.0;
    int l = 0;
    // Reduces a to upper bidiagonal form. Each pass reflects from the left to clear column i below
    // the diagonal, then from the right to clear row i beyond the superdiagonal. The diagonal goes
    // to w and the entry above w[i] to rv1[i]; the reflection vectors stay in a for the two
    // accumulation loops below.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // g and scale still come from the previous pass's row reflection, so this must run before
        // they are cleared. On the first pass both are 0, which makes rv1[0] 0.
        rv1[i] = scale * g;
        g = scale = 0.0;
        double s = 0.0;
        if (i < m) {
            for (int k = i; k < m; ++k) scale += std::fabs(a(k, i));
            if (scale != 0.0) {
                for (int k = i; k < m; ++k) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                const double f = a(i, i);
                // g takes the sign opposite to f so that f - g adds magnitudes and loses no
                // digits. A column (3, 4) has scale 7, f = 3/7 and g = -5/7, so w[i] becomes -5;
                // negative values are turned positive only at convergence.
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a(i, i) = f - g;
                for (int j = l; j < n; ++j) {
                    s = 0.0;
                    for (int k = i; k < m; ++k) s += a(k, i) * a(k, j);
                    const double factor = s / h;
                    for (int k = i; k < m; ++k) a(k, j) += factor * a(k, i);
                }
                for (int k = i; k < m; ++k) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k) scale += std::fabs(a(i, k));
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                const double f = a(i, l);
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a(i, l) = f - g;
                // The tail of rv1 serves as scratch here; each later pass overwrites its own entry
                // with the real superdiagonal value.
                for (int k = l; k < n; ++k) rv1[k] = a(i, k) / h;
                for (int j = l; j < m; ++j) {
                    s = 0.0;
                    for (int k = l; k < n; ++k) s += a(j, k) * a(i, k);
                    for (int k = l; k < n; ++k) a(j, k) += s * rv1[k];
                }
                for (int k = l; k < n; ++k) a(i, k) *= scale;
            }
        }
        // The largest |w| + |rv1| is the yardstick for what counts as negligible in the sweeps.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Builds the right factor from the stored row reflections, last to first. g and l carry rv1[i
    // + 1] and i + 1 over from the previous pass; the first pass does not use them.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (g != 0.0) {
                // Two divisions instead of one by the product a(i, l) * g avoid an underflow of
                // that product.
                for (int j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j < n; ++j) {
                    double s = 0.0;
                    for (int k = l; k < n; ++k) s += a(i, k) * v(k, j);
                    for (int k = l; k < n; ++k) v(k, j) += s * v(k, i);
                }
            }
            for (int j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
        }
        v(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }
    // Turns the stored column reflections into the left factor in place, last to first, so each
    // one is applied only to columns already built.
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j) a(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                double s = 0.0;
                for (int k = l; k < m; ++k) s += a(k, i) * a(k, j);
                const double f = (s / a(i, i)) * g;
                for (int k = i; k < m; ++k) a(k, j) += f * a(k, i);
            }
            for (int j = i; j < m; ++j) a(j, i) *= g;
        } else {
            // With a zero diagonal there is no reflection to apply, and the increment below leaves
            // a unit vector in this column.
            for (int j = i; j < m; ++j) a(j, i) = 0.0;
        }
        // Completes identity plus reflection. The column (3, 4) was stored as (8, 4) with w = -5;
        // scaled by -1/5 it is (-1.6, -0.8), and adding 1 gives (-0.6, -0.8), which times -5 is
        // (3, 4) again.
        ++a(i, i);
    }
    // Settles the singular values from the last to the first; each pass either accepts w[k] or
    // sweeps the block l..k once more.
    for (int k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // An entry is negligible when adding it to anorm changes nothing in double
                // precision. For finite data the zero in rv1[0] ends the search at l = 0, before
                // w[-1] could be read.
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            // Here w[l - 1] is negligible but rv1[l] is not, so rotations of column nm against
            // columns l..k remove the coupling and let the block split.
            if (flag) {
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    double h = hypotenuse(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j) {
                        const double y = a(j, nm);
                        const double z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                // Singular values are reported non-negative; negating the matching column of v
                // keeps the product unchanged.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j) v(j, k) = -v(j, k);
                }
                break;
            }
            // The thirtieth pass only tests for convergence, so a value gets at most 29 sweeps.
            if (its == 30) return false;
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            // Derives the shift from the trailing 2 x 2 part of the block, which speeds up
            // convergence of w[k]. withSignOf below gives g the sign of f so that their sum cannot
            // cancel.
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = hypotenuse(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Chases the unwanted entry down the block with pairs of rotations: the first of each
            // pair is collected in v, the second in a.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = hypotenuse(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    x = v(jj, j);
                    z = v(jj, i);
                    v(jj, j) = x * c + z * s;
                    v(jj, i) = z * c - x * s;
                }
                z = hypotenuse(f, h);
                w[j] = z;
                // When z is 0 the rotation is arbitrary, so the previous c and s stay in use and
                // no division by zero occurs.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    y = a(jj, j);
                    z = a(jj, i);
                    a(jj, j) = y * c + z * s;
                    a(jj, i) = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return true;
}

}  // namespace

int cMathEngine::SingularValueDecomposition(const cDataCollection& A, cMatrixDC& U, cMatrixDC& S,
                                            cMatrixDC& V, int economy) const {
    const int m = A.mNumItems;
    const int n = A.mItemSize;
    // The decomposition works on this copy, and A's values are not read again once the outputs are
    // being written.
    std::vector<double> left(A.mData.get(), A.mData.get() + A.valueCount());
    std::vector<double> w(n, 0.0);
    std::vector<double> right(static_cast<std::size_t>(n) * n, 0.0);
    // Without convergence this returns before U, S or V is touched.
    if (!decompose(m, n, left, w, right)) return 1;

    const int count = std::min(m, n);
    cDataCollectionInt order;
    if (count <= 1) {
        const int first = 0;
        order = cDataCollectionInt(1, 1, &first);
    } else {
        // Only the order is wanted, and the sorted matrix is dropped. Values 2, 5, 3 give the
        // order 1, 2, 0, largest first.
        const cMatrixDC values(count, 1, w.data());
        values.sortRows(0, order, 1);
    }
    // For a 4 x 2 input the full shapes are U 4 x 4, S 4 x 2 and V 2 x 2; with economy 1 they are
    // 4 x 2, 2 x 2 and 2 x 2.
    const int uColumns = economy == 1 ? count : m;
    const int sRows = economy == 1 ? count : m;
    const int sColumns = economy == 1 ? count : n;
    const int vColumns = economy == 1 ? count : n;
    S.zeros(sRows, sColumns);
    U.zeros(m, uColumns);
    V.zeros(n, vColumns);
    // One source index picks the value and both its columns, so the triples stay matched. V is
    // stored untransposed: A = U * S * V^T.
    for (int j = 0; j < count; ++j) {
        const int source = order.mData[j];
        S(j, j) = w[source];
        for (int r = 0; r < m; ++r) U(r, j) = left[static_cast<std::size_t>(r) * n + source];
        for (int r = 0; r < n; ++r) V(r, j) = right[static_cast<std::size_t>(r) * n + source];
    }
    return 1;
}

}  // namespace mv::engine

/*
 * Builds, combines, inverts and blends 4x4 transforms under the row-vector convention: translation
 * sits in the last row, and in a product the left matrix acts first. The public functions work on
 * CATransform3D in floats, while products, inverses and blending widen to a double Matrix and
 * round back once at the end. Blending splits both ends into translation, scale, skew, perspective
 * and rotation, mixes those parts and multiplies them together again, so recompose must undo
 * decompose's steps in exactly the opposite order. No state is kept between calls.
 */
#include "platform/graphics/Transform3D.h"

#include <array>
#include <cmath>
#include <optional>

namespace mv {

namespace {

using Matrix = std::array<std::array<double, 4>, 4>;
using Vec3 = std::array<double, 3>;

Matrix toMatrix(const CATransform3D& t) {
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = t.at(i, j);
    return m;
}

CATransform3D fromMatrix(const Matrix& m) {
    CATransform3D t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.at(i, j) = float(m[i][j]);
    return t;
}

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

Matrix identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1;
    return m;
}

// Gauss-Jordan with partial pivoting; nothing for a singular matrix.
std::optional<Matrix> inverse(Matrix m) {
    Matrix inv = identity();
    // Each pass turns one column of m into the identity's and repeats the same row operations on
    // inv, so inv holds the inverse once m has become the identity.
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        // The limit is absolute, not relative to the matrix's size, so a matrix of extremely small
        // entries counts as singular too.
        if (std::fabs(m[pivot][col]) < 1e-12) return std::nullopt;
        std::swap(m[col], m[pivot]);
        std::swap(inv[col], inv[pivot]);
        // Copied first, because the loop overwrites m[col][col] with 1 while the rest of the row
        // still has to be divided; f below is copied for the same reason.
        double p = m[col][col];
        for (int j = 0; j < 4; ++j) {
            m[col][j] /= p;
            inv[col][j] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = m[r][col];
            for (int j = 0; j < 4; ++j) {
                m[r][j] -= f * m[col][j];
                inv[r][j] -= f * inv[col][j];
            }
        }
    }
    return inv;
}

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 combine(const Vec3& a, const Vec3& b, double sa, double sb) {
    return {a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The factors of one matrix. Skew holds the shares of row 0 in row 1, row 0 in row 2 and row 1 in
// row 2, in that order; the quaternion is x, y, z, w.
struct Decomposed {
    Vec3 translate{}, scale{}, skew{};
    std::array<double, 4> perspective{}, quaternion{};
};

std::optional<Decomposed> decompose(Matrix m) {
    if (m[3][3] == 0) return std::nullopt;
    // m[3][3] is visited last, so the other entries are divided by its original value before it
    // becomes 1 itself.
    for (auto& row : m)
        for (double& v : row) v /= m[3][3];
    // p is m without its perspective column. A singular p, such as one with a zero scale, ends the
    // split here.
    Matrix p = m;
    for (int i = 0; i < 3; ++i) p[i][3] = 0;
    p[3][3] = 1;
    auto pInverse = inverse(p);
    if (!pInverse) return std::nullopt;
    Decomposed d;
    if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
        // m is p times a matrix that is the identity but for its last column, so that column is
        // the inverse of p times m's last column.
        std::array<double, 4> rhs{m[0][3], m[1][3], m[2][3], m[3][3]};
        // rhs times the transpose of the inverse.
        for (int i = 0; i < 4; ++i) {
            d.perspective[i] = 0;
            for (int k = 0; k < 4; ++k) d.perspective[i] += rhs[k] * (*pInverse)[i][k];
        }
    } else {
        d.perspective = {0, 0, 0, 1};
    }
    for (int i = 0; i < 3; ++i) d.translate[i] = m[3][i];
    std::array<Vec3, 3> row;
    for (int i = 0; i < 3; ++i) row[i] = {m[i][0], m[i][1], m[i][2]};
    auto normalise = [](Vec3& v, double len) {
        if (len != 0)
            for (double& c : v) c /= len;
    };
    // Gram-Schmidt on the rows: each is freed of its share of the earlier ones, then its length
    // becomes the scale. Rows (2,0,0) and (3,4,0) give scales 2 and 4 and a first skew of 3 / 4 =
    // 0.75.
    d.scale[0] = length(row[0]);
    normalise(row[0], d.scale[0]);
    d.skew[0] = dot(row[0], row[1]);
    row[1] = combine(row[1], row[0], 1, -d.skew[0]);
    d.scale[1] = length(row[1]);
    normalise(row[1], d.scale[1]);
    // Recomposing scales after skewing, so the skew is kept relative to the row's own scale.
    if (d.scale[1] != 0) d.skew[0] /= d.scale[1];
    d.skew[1] = dot(row[0], row[2]);
    row[2] = combine(row[2], row[0], 1, -d.skew[1]);
    d.skew[2] = dot(row[1], row[2]);
    row[2] = combine(row[2], row[1], 1, -d.skew[2]);
    d.scale[2] = length(row[2]);
    normalise(row[2], d.scale[2]);
    if (d.scale[2] != 0) {
        d.skew[1] /= d.scale[2];
        d.skew[2] /= d.scale[2];
    }
    // A quaternion can't hold a reflection, so a left-handed basis has all its rows and scales
    // negated, which leaves their products unchanged. A mirror in x becomes scales of -1 with a
    // half turn about x.
    if (dot(row[0], cross(row[1], row[2])) < 0) {
        for (int i = 0; i < 3; ++i) {
            d.scale[i] = -d.scale[i];
            for (double& c : row[i]) c = -c;
        }
    }
    auto& q = d.quaternion;
    // The diagonal gives the size of each component, with max keeping rounding from putting a
    // negative number under the root; the off-diagonal pairs below give the signs, taking w as
    // positive.
    q[0] = 0.5 * std::sqrt(std::max(1 + row[0][0] - row[1][1] - row[2][2], 0.0));
    q[1] = 0.5 * std::sqrt(std::max(1 - row[0][0] + row[1][1] - row[2][2], 0.0));
    q[2] = 0.5 * std::sqrt(std::max(1 - row[0][0] - row[1][1] + row[2][2], 0.0));
    q[3] = 0.5 * std::sqrt(std::max(1 + row[0][0] + row[1][1] + row[2][2], 0.0));
    if (row[2][1] > row[1][2]) q[0] = -q[0];
    if (row[0][2] > row[2][0]) q[1] = -q[1];
    if (row[1][0] > row[0][1]) q[2] = -q[2];
    return d;
}

Matrix recompose(const Decomposed& d) {
    Matrix m = identity();
    for (int i = 0; i < 4; ++i) m[i][3] = d.perspective[i];
    // Multiplies the translation in from the left of the perspective, so the last row also picks
    // up its share of the perspective column.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) m[3][i] += d.translate[j] * m[j][i];
    double x = d.quaternion[0], y = d.quaternion[1], z = d.quaternion[2], w = d.quaternion[3];
    Matrix r = identity();
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y + z * w);
    r[0][2] = 2 * (x * z - y * w);
    r[1][0] = 2 * (x * y - z * w);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z + x * w);
    r[2][0] = 2 * (x * z + y * w);
    r[2][1] = 2 * (y * z - x * w);
    r[2][2] = 1 - 2 * (x * x + y * y);
    m = multiply(r, m);
    Matrix skew = identity();
    // Skews go back in reverse of their removal: row 2 must take its share of row 1 before row 1
    // gets its own skew. Each entry is cleared so the next product applies one skew alone.
    if (d.skew[2] != 0) {
        skew[2][1] = d.skew[2];
        m = multiply(skew, m);
        skew[2][1] = 0;
    }
    if (d.skew[1] != 0) {
        skew[2][0] = d.skew[1];
        m = multiply(skew, m);
        skew[2][0] = 0;
    }
    if (d.skew[0] != 0) {
        skew[1][0] = d.skew[0];
        m = multiply(skew, m);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] *= d.scale[i];
    return m;
}

std::array<double, 4> slerp(std::array<double, 4> a, const std::array<double, 4>& b, double f) {
    double product = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation; flipping one takes the shorter way
    // round.
    if (product < 0) {
        for (double& c : a) c = -c;
        product = -product;
    }
    product = std::min(product, 1.0);
    // Near 1 the sine below approaches 0, so close rotations are mixed linearly instead of
    // dividing by it.
    if (product > 0.9999) {
        std::array<double, 4> r;
        for (int i = 0; i < 4; ++i) r[i] = a[i] + (b[i] - a[i]) * f;
        return r;
    }
    double theta = std::acos(product), s = std::sin(theta);
    double wa = std::sin((1 - f) * theta) / s, wb = std::sin(f * theta) / s;
    std::array<double, 4> r;
    for (int i = 0; i < 4; ++i) r[i] = a[i] * wa + b[i] * wb;
    return r;
}

}  // namespace

CATransform3D CATransform3DMakeTranslation(float tx, float ty, float tz) {
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(float sx, float sy, float sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// The angle is in radians and the axis may have any length but zero, which gives the identity. A
// quarter turn about z sets m12 to 1 and m21 to -1, taking x to y.
CATransform3D CATransform3DMakeRotation(float angle, float x, float y, float z) {
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (len == 0) return CATransform3DIdentity;
    double ux = x / len, uy = y / len, uz = z / len;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    CATransform3D t;
    t.m11 = float(c + ux * ux * k);
    t.m12 = float(ux * uy * k + uz * s);
    t.m13 = float(ux * uz * k - uy * s);
    t.m21 = float(uy * ux * k - uz * s);
    t.m22 = float(c + uy * uy * k);
    t.m23 = float(uy * uz * k + ux * s);
    t.m31 = float(uz * ux * k + uy * s);
    t.m32 = float(uz * uy * k - ux * s);
    t.m33 = float(c + uz * uz * k);
    return t;
}

CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    return fromMatrix(multiply(toMatrix(a), toMatrix(b)));
}

// The new step goes on the left, so it happens before t and in t's own coordinates: moving by 10
// under a scale of 2 yields m41 = 20. Scale and Rotate below do likewise.
CATransform3D CATransform3DTranslate(const CATransform3D& t, float tx, float ty, float tz) {
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}

CATransform3D CATransform3DScale(const CATransform3D& t, float sx, float sy, float sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}

CATransform3D CATransform3DRotate(const CATransform3D& t, float angle, float x, float y, float z) {
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

// A singular transform comes back unchanged, so the result alone doesn't tell whether it was
// inverted.
CATransform3D CATransform3DInvert(const CATransform3D& t) {
    auto inv = inverse(toMatrix(t));
    return inv ? fromMatrix(*inv) : t;
}

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// The comparisons are exact, so even a tiny rounding residue in one of these entries makes the
// answer false.
bool CATransform3DIsAffine(const CATransform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

// Drops the z and perspective entries without checking them; the result stands for the whole
// transform only where CATransform3DIsAffine holds.
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

CATransform3D interpolateTransform(const CATransform3D& from, const CATransform3D& to, double f) {
    auto a = decompose(toMatrix(from));
    auto b = decompose(toMatrix(to));
    // With an end that can't be split, the result switches from one to the other at halfway rather
    // than blending.
    if (!a || !b) return f < 0.5 ? from : to;
    Decomposed r;
    for (int i = 0; i < 3; ++i) {
        r.translate[i] = a->translate[i] + (b->translate[i] - a->translate[i]) * f;
        r.scale[i] = a->scale[i] + (b->scale[i] - a->scale[i]) * f;
        r.skew[i] = a->skew[i] + (b->skew[i] - a->skew[i]) * f;
    }
    for (int i = 0; i < 4; ++i) r.perspective[i] = a->perspective[i] + (b->perspective[i] - a->perspective[i]) * f;
    r.quaternion = slerp(a->quaternion, b->quaternion, f);
    return fromMatrix(recompose(r));
}

}  // namespace mv

#pragma once
// 4 x 4 layer transforms in the row-vector form: a point (x, y, z, 1) times the matrix, the
// translation in m41..m43 and the perspective in m14..m34 (m34 = -1 / eye distance).
#include "platform/graphics/AffineTransform.h"

#include <QTransform>

namespace mv {

struct CATransform3D {
    float m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    float m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    float m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    float m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const CATransform3D&) const = default;

    float& at(int row, int column) { return (&m11)[row * 4 + column]; }
    float at(int row, int column) const { return (&m11)[row * 4 + column]; }
};

inline constexpr CATransform3D CATransform3DIdentity{};

inline bool CATransform3DIsIdentity(const CATransform3D& t) { return t == CATransform3DIdentity; }
CATransform3D CATransform3DMakeTranslation(float tx, float ty, float tz);
CATransform3D CATransform3DMakeScale(float sx, float sy, float sz);
// A rotation by `angle` radians about the axis (x, y, z); the identity for a zero axis.
CATransform3D CATransform3DMakeRotation(float angle, float x, float y, float z);
// a then b.
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b);
// Each adds its step before the given transform (the step acts first).
CATransform3D CATransform3DTranslate(const CATransform3D& t, float tx, float ty, float tz);
CATransform3D CATransform3DScale(const CATransform3D& t, float sx, float sy, float sz);
CATransform3D CATransform3DRotate(const CATransform3D& t, float angle, float x, float y, float z);
// The inverse, or the transform unchanged when it cannot be inverted.
CATransform3D CATransform3DInvert(const CATransform3D& t);

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& t);
bool CATransform3DIsAffine(const CATransform3D& t);
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t);

// How the transform maps the plane z = 0: the projective 2-D transform that draws a flat layer.
inline QTransform flattenedTransform(const CATransform3D& t) {
    return QTransform(t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44);
}

// The transform a fraction `f` of the way from `from` to `to`: translation, scale, skew and
// perspective are interpolated separately and the rotation along the shortest arc, so a
// rotation animates as a rotation. Matrices that cannot be decomposed switch at the half-way.
CATransform3D interpolateTransform(const CATransform3D& from, const CATransform3D& to, double f);

}  // namespace mv

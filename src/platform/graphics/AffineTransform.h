#pragma once
// 2-D affine transforms in the row-vector form the drawing code uses:
// x' = a x + c y + tx, y' = b x + d y + ty.
#include "platform/graphics/Geometry.h"

#include <QTransform>

namespace mv {

struct CGAffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
inline CGAffineTransform CGAffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return {a, b, c, d, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeTranslation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
inline CGAffineTransform CGAffineTransformMakeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransformMakeRotation(float angle);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
// Each adds its step before the given transform (the step acts first).
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, float tx, float ty);
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, float sx, float sy);
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, float angle);
// The inverse, or the transform unchanged when it cannot be inverted.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t);
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t);
// The text form "[a, b, c, d, tx, ty]" of finite numbers, as archives store transforms; text of
// any other shape gives no value.
std::optional<CGAffineTransform> CGAffineTransformFromString(std::string_view text);

// The bounding box of the transformed rectangle.
CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t);

inline QTransform toQTransform(const CGAffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }
inline CGAffineTransform fromQTransform(const QTransform& q) {
    return {float(q.m11()), float(q.m12()), float(q.m21()), float(q.m22()), float(q.dx()), float(q.dy())};
}

}  // namespace mv

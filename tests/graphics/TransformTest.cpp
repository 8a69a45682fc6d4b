/*
 * Checks rectangle arithmetic and 4x4 layer transforms against values worked out by hand. Matrices
 * are compared element by element through expectNear, or flattened to a QTransform and judged by
 * where a point lands. Points are row vectors, so in a concatenation the left transform acts
 * first. The tests share no state.
 */
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Transform3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mv {
namespace {

void expectNear(const CATransform3D& a, const CATransform3D& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.at(i, j), b.at(i, j), tolerance) << "m" << i + 1 << j + 1;
}

TEST(Geometry, IntegralFloorsTheOriginAndCeilsTheFarEdges) {
    // The far edge is rounded, not the size: 39.5 + 21 = 60.5 goes up to 61, and 61 - 39 gives 22.
    EXPECT_EQ(CGRectIntegral(CGRectMake(39.5f, 39.5f, 21, 21)), CGRectMake(39, 39, 22, 22));
    EXPECT_EQ(CGRectIntegral(CGRectMake(-0.5f, 0.25f, 1, 1)), CGRectMake(-1, 0, 2, 2));
    EXPECT_EQ(NSStringFromCGRect(CGRectMake(39, 39, 22, 22.5f)), "{{39, 39}, {22, 22.5}}");
}

TEST(Geometry, RectangleArithmetic) {
    CGRect a = CGRectMake(0, 0, 10, 10), b = CGRectMake(5, 5, 10, 10);
    EXPECT_TRUE(CGRectIntersectsRect(a, b));
    EXPECT_FALSE(CGRectIntersectsRect(a, CGRectMake(10, 0, 5, 5)));  // touching edges do not meet
    EXPECT_EQ(CGRectUnion(a, b), CGRectMake(0, 0, 15, 15));
    EXPECT_EQ(CGRectIntersection(a, b), CGRectMake(5, 5, 5, 5));
    EXPECT_EQ(CGRectInset(a, 2, 3), CGRectMake(2, 3, 6, 4));
    EXPECT_TRUE(CGRectContainsPoint(a, CGPointMake(0, 0)));
    EXPECT_FALSE(CGRectContainsPoint(a, CGPointMake(10, 5)));
    // A negative width reaches left from the origin: this rectangle spans 6 to 10, so its greatest
    // x is the origin's.
    EXPECT_EQ(CGRectGetMaxX(CGRectMake(10, 0, -4, 1)), 10);
}

TEST(Transform3D, ConcatenatesInOrderAndInverts) {
    CATransform3D scale = CATransform3DMakeScale(2, 3, 1);
    CATransform3D move = CATransform3DMakeTranslation(10, 20, 0);
    // Scale first, then move: (1, 1) -> (2, 3) -> (12, 23).
    QPointF p = flattenedTransform(CATransform3DConcat(scale, move)).map(QPointF(1, 1));
    EXPECT_DOUBLE_EQ(p.x(), 12);
    EXPECT_DOUBLE_EQ(p.y(), 23);
    // Translate adds its step before the given transform.
    expectNear(CATransform3DTranslate(scale, 10, 20, 0), CATransform3DConcat(move, scale));
    CATransform3D t = CATransform3DRotate(CATransform3DConcat(scale, move), 0.7f, 0, 1, 0);
    // The perspective entry makes the matrix projective, so the inverse must be right in the whole
    // 4x4, not only in its affine part.
    t.m34 = -0.01f;
    expectNear(CATransform3DConcat(t, CATransform3DInvert(t)), CATransform3DIdentity);
    // A singular matrix comes back unchanged.
    CATransform3D zero = CATransform3DMakeScale(0, 0, 0);
    EXPECT_EQ(CATransform3DInvert(zero), zero);
}

TEST(Transform3D, RotationAboutZMatchesTheAffineRotation) {
    CATransform3D r = CATransform3DMakeRotation(float(std::numbers::pi / 2), 0, 0, 1);
    QPointF p = flattenedTransform(r).map(QPointF(1, 0));
    EXPECT_NEAR(p.x(), 0, 1e-6);
    EXPECT_NEAR(p.y(), 1, 1e-6);  // y down: a quarter turn is clockwise on screen
    EXPECT_TRUE(CATransform3DIsAffine(CATransform3DMakeAffineTransform(CGAffineTransformMakeRotation(0.3f))));
    CGAffineTransform a = CATransform3DGetAffineTransform(CATransform3DMakeRotation(0.3f, 0, 0, 1));
    CGAffineTransform b = CGAffineTransformMakeRotation(0.3f);
    // b and c are sines of opposite sign, so a transposed matrix, which turns the other way, fails
    // here.
    EXPECT_NEAR(a.b, b.b, 1e-6);
    EXPECT_NEAR(a.c, b.c, 1e-6);
}

TEST(Transform3D, PerspectiveMakesTheNearEdgeLarger) {
    // A layer turned about y under a perspective of -1/100: its two vertical edges differ in height.
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -0.01f;
    // The turn comes first so that the perspective has a depth to work on: at x = ±50 z is about
    // 24 either way, w is 1 ± 0.24, and edges 100 high come out about 132 and 81.
    CATransform3D t = CATransform3DConcat(CATransform3DMakeRotation(0.5f, 0, 1, 0), perspective);
    QTransform q = flattenedTransform(t);
    double left = q.map(QPointF(-50, 50)).y() - q.map(QPointF(-50, -50)).y();
    double right = q.map(QPointF(50, 50)).y() - q.map(QPointF(50, -50)).y();
    EXPECT_GT(std::fabs(left - right), 5);
    EXPECT_TRUE(q.type() == QTransform::TxProject);
}

TEST(Transform3D, InterpolationKeepsRotationsRigid) {
    CATransform3D from = CATransform3DMakeRotation(-0.2f, 0, 0, 1);
    CATransform3D to = CATransform3DMakeRotation(0.2f, 0, 0, 1);
    // Averaging the entries would leave cos 0.2, about 0.98, on the diagonal and shrink the layer,
    // which the tolerance of 1e-4 catches.
    expectNear(interpolateTransform(from, to, 0.5), CATransform3DIdentity);
    expectNear(interpolateTransform(from, to, 0.75), CATransform3DMakeRotation(0.1f, 0, 0, 1));
    // Scale and translation together, and the ends are exact.
    CATransform3D a = CATransform3DMakeTranslation(10, 0, 0);
    // The scale acts before the move, so the offset stays (30, 40); halfway from (10, 0) at scale
    // 1 that gives (20, 20) at scale 2.
    CATransform3D b = CATransform3DScale(CATransform3DMakeTranslation(30, 40, 0), 3, 3, 1);
    expectNear(interpolateTransform(a, b, 0.5), CATransform3DScale(CATransform3DMakeTranslation(20, 20, 0), 2, 2, 1));
    expectNear(interpolateTransform(a, b, 0), a);
    expectNear(interpolateTransform(a, b, 1), b);
    CATransform3D turned = CATransform3DMakeRotation(1.0f, 0, 1, 0);
    turned.m34 = -0.002f;
    expectNear(interpolateTransform(turned, turned, 0.3), turned);
}

}  // namespace
}  // namespace mv

/*
 * Converts one colour between XYZ, Lab and LCh. XYZ and Lab meet in forward and inverse, a cube
 * root and a cube with a straight line near black; LCh is the polar form of a and b, with the hue
 * in degrees. Each function reads an input before overwriting it, which is what allows in-place
 * use.
 */
#include "engine/space/CielabFunctions.h"

#include <cmath>

namespace mv::engine {

namespace {

constexpr double kEpsilon = kLabEpsilon;
constexpr double kSlope = kLabSlope;
constexpr double kOffset = kLabOffset;
constexpr double kInverseThreshold = 0.2069;
constexpr double kTwoPi = 6.283185307179586;

double forward(double t) { return t > kEpsilon ? std::cbrt(t) : kSlope * t + kOffset; }

double inverse(double f) { return f <= kInverseThreshold ? (f - kOffset) / kSlope : f * f * f; }

}  // namespace

void LabToLCh(const double* lab, double* lch) {
    const double a = lab[1];
    const double b = lab[2];
    double h = std::atan2(b, a);
    // atan2 gives -pi to pi, so a negative angle moves up one turn: -90 degrees becomes 270.
    if (h < 0.0) h += kTwoPi;
    lch[0] = lab[0];
    lch[1] = std::sqrt(a * a + b * b);
    h *= kRadiansToDegrees;
    // A hue a hair below 0 wraps onto 360 exactly, and -0 stays -0: both are 0, so that the hue
    // always lies in [0, 360).
    if (h >= 360.0 || h == 0.0) h = 0.0;
    lch[2] = h;
}

void LChToLab(const double* lch, double* lab) {
    const double c = lch[1];
    const double h = lch[2];
    lab[0] = lch[0];
    // The tangent has poles at 90 and 270, so these two hues are set directly.
    if (h == 90.0) {
        lab[1] = 0.0;
        lab[2] = c;
        return;
    }
    if (h == 270.0) {
        lab[1] = 0.0;
        lab[2] = -c;
        return;
    }
    const double t = std::tan(h / kRadiansToDegrees);
    // sqrt(t * t + 1) is 1 / |cos h|, so this yields magnitudes and the quadrant below sets the
    // signs. For c = 10 and h = 120, t = -1.732 gives a = 5 and b = -8.66, which become -5 and
    // 8.66.
    double a = c / std::sqrt(t * t + 1.0);
    double b = t * a;
    if (h >= 0.0 && h < 90.0) {
        a = std::fabs(a);
        b = std::fabs(b);
    } else if (h >= 90.0 && h < 180.0) {
        a = -std::fabs(a);
        b = std::fabs(b);
    } else if (h >= 180.0 && h < 270.0) {
        a = -std::fabs(a);
        b = -std::fabs(b);
    } else if (h >= 270.0 && h < 360.0) {
        a = std::fabs(a);
        b = -std::fabs(b);
    }
    lab[1] = a;
    lab[2] = b;
}

void LabToXYZ(const double* lab, double* xyz) {
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = fy + lab[1] / 500.0;
    const double fz = fy - lab[2] / 200.0;
    xyz[0] = inverse(fx);
    xyz[1] = inverse(fy);
    xyz[2] = inverse(fz);
}

void XYZToLab(const double* xyz, double* lab) {
    const double fx = forward(xyz[0]);
    const double fy = forward(xyz[1]);
    const double fz = forward(xyz[2]);
    lab[0] = 116.0 * fy - 16.0;
    lab[1] = 500.0 * (fx - fy);
    lab[2] = 200.0 * (fy - fz);
}

}  // namespace mv::engine

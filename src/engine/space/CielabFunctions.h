// The CIELAB arithmetic shared by the Lab-based spaces. Each function reads three doubles and
// writes three; input and output may be the same array.
#pragma once

namespace mv::engine {

inline constexpr double kRadiansToDegrees = 57.29577951308232;

// The engine's CIELAB constants, a little apart from the CIE's own rounding: above kLabEpsilon
// f(t) is the cube root of t, below it kLabSlope * t + kLabOffset.
inline constexpr double kLabEpsilon = 0.008856;
inline constexpr double kLabSlope = 7.7867;
inline constexpr double kLabOffset = 16.0 / 116.0;

void LabToLCh(const double* lab, double* lch);
void LChToLab(const double* lch, double* lab);
// Lab to X, Y, Z relative to a unit white; negative components stay negative.
void LabToXYZ(const double* lab, double* xyz);
// X, Y, Z relative to a unit white to Lab.
void XYZToLab(const double* xyz, double* lab);

}  // namespace mv::engine

// The CIELAB arithmetic shared by the Lab-based spaces. Each function reads three doubles and
// writes three; input and output may be the same array.
#pragma once

namespace mv::engine {

inline constexpr double kRadiansToDegrees = 57.29577951308232;

void LabToLCh(const double* lab, double* lch);
void LChToLab(const double* lch, double* lab);
// Lab to X, Y, Z relative to a unit white; negative components stay negative.
void LabToXYZ(const double* lab, double* xyz);
// X, Y, Z relative to a unit white to Lab.
void XYZToLab(const double* xyz, double* lab);

}  // namespace mv::engine

// The five colour harmonies on CIELCh values (L*, C*, h in degrees). The hue harmonies turn the
// hue on a colour wheel of their own, reached through a piecewise polynomial and back, and keep
// L* and C*; the monochromatic harmony changes only L*.
#pragma once

namespace mv::engine {

// Copies L and C; wheel angle of the hue h (taken modulo 360 first).
void LChToHarmonyWheel(double L, double C, double h, double& outL, double& outC, double& outWheel);
// Copies L and C; CIELAB hue of the wheel angle w (taken modulo 360 first). No band (NaN): 0.
void HarmonyWheelToLCh(double L, double C, double w, double& outL, double& outC, double& outHue);

// The angle in [0, 360): the fraction is kept, the whole degrees taken modulo 360.
double WrapHarmonyAngle(double v);

// Each takes one LCh colour (3 doubles) and writes two (the complement one).
void MonochromaticHarmony(const double* in, double* first, double* second);
void NearNeighborHarmony(const double* in, double* first, double* second);
void FarNeighborHarmony(const double* in, double* first, double* second);
void TriadicHarmony(const double* in, double* first, double* second);
void ComplementHarmony(const double* in, double* out);

}  // namespace mv::engine

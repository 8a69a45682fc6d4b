// The colour-science engine's plain functions: the only way the rest of the system reaches it.
// Records are plain doubles, owned by the callers and passed by pointer. Every Lab value that
// crosses this interface is CIELAB against the D50 white 0.96422 / 1.0 / 0.82521 with the CIE
// 1931 2° observer.
#pragma once

namespace mv {

struct LabTriple {
    double L;  // 0..100
    double a;
    double b;
};

struct LChTriple {
    double L;
    double C;
    double h;  // degrees, 0 <= h < 360 on output
};

// An sRGB-encoded colour with 8-bit component values as doubles (0..255, not divided).
struct RGBTriple {
    double R;
    double G;
    double B;
};

// Reflectance factors at 380, 390, ..., 730 nm; 1.0 is the perfect reflector.
struct ReflectanceCurve36 {
    double values[36];
};

// The 1-based number (1..267) of the ISCC-NBS centroid nearest to the colour, -1 when none is
// found (a NaN coordinate, or a null pointer).
int FindNearestCentroid(const LabTriple* lab);
// The hue family (1..19) of the ISCC-NBS centroid with the 1-based number; numbers below 1 are
// read as 1 and above 267 as 267.
int GetCentroidGroup(int index);

}  // namespace mv

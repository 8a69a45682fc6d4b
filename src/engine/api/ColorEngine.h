// The colour-science engine's plain functions: the only way the rest of the system reaches it.
// Records are plain doubles, owned by the callers and passed by pointer. Every Lab value that
// crosses this interface is CIELAB against the D50 white 0.96422 / 1.0 / 0.82521 with the CIE
// 1931 2° observer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mv::engine {
class cColorTranslate;
}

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

// The two colours a harmony writes, through two separate out-pointers.
struct HarmonyResult {
    LabTriple first;
    LabTriple second;
};

// Conversions: 1 on success, 0 on failure (the status is printed as "translate status: %d\n" on
// standard output and the out-record is left as it was). Each runs through one translation built
// on its first call and kept for the life of the process; calls from several threads at once are
// safe and allocate nothing.
int ConvertSpectralToLab(const ReflectanceCurve36* in, LabTriple* out);
// sRGB relative to its own D65 white, with no adaptation to D50: neutrals come out slightly blue.
int ConvertRGBToLab(const RGBTriple* in, LabTriple* out);
// The same for pixels held as bytes: `count` pixels of three bytes (red, green, blue) to `count`
// Lab records, with no test or set-up per pixel, for loops over images and guides.
void ConvertSRGB8ToLab(const uint8_t* rgb, size_t count, LabTriple* out);
int ConvertLChToLab(const LChTriple* in, LabTriple* out);
int ConvertLabToLCh(const LabTriple* in, LChTriple* out);
// The common tail of the conversions: reads the source's channel count of doubles from in and
// writes the destination's to out. A null argument is status 1.
int RunColorTranslation(engine::cColorTranslate* translation, const double* in, double* out);

// The CIE 1976 colour difference, or -1.0 when either pointer is null.
double CalculateDeltaE(const LabTriple* a, const LabTriple* b);

// The 1-based number (1..267) of the ISCC-NBS centroid nearest to the colour, -1 when none is
// found (a NaN coordinate, or a null pointer).
int FindNearestCentroid(const LabTriple* lab);
// The hue family (1..19) of the ISCC-NBS centroid with the 1-based number; numbers below 1 are
// read as 1 and above 267 as 267.
int GetCentroidGroup(int index);

// The harmonies of a colour, each Lab colour turned into LCh, harmonised and turned back. A null
// out-pointer skips that result (its conversion prints status 1); a null input writes nothing.
void CalculateMonochromaticHarmony(const LabTriple* in, LabTriple* first, LabTriple* second);
void CalculateNearNeighborHarmony(const LabTriple* in, LabTriple* first, LabTriple* second);
void CalculateFarNeighborHarmony(const LabTriple* in, LabTriple* first, LabTriple* second);
void CalculateTriadicHarmony(const LabTriple* in, LabTriple* first, LabTriple* second);
void CalculateComplementHarmony(const LabTriple* in, LabTriple* out);

}  // namespace mv

// RGB spaces given by a primaries matrix: sRGB (IEC 61966-2-1, 0..255 with its transfer
// function), linear sRGB (0..255) and linear RIMM RGB (ISO 22028-2, 0..1). XYZ is relative to the
// space's own white (D65 for sRGB, D50 for RIMM); no adaptation happens here.
#pragma once

#include "engine/space/ColorSpace.h"

namespace mv::engine {

// IEC 61966-2-1 in the standard's four-decimal form: linear sRGB (0..1) to XYZ.
inline constexpr double kSRGBToXYZ[3][3] = {
    {0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};

// The sRGB transfer function: an encoded component (0..1) to its linear value.
double DecodeSRGB(double encoded);

class cColorSpaceSRGB : public cColorSpace {
public:
    void ToXYZ(const double* in, double* out) const override;
    // Linear values are clipped to [0, 1] before the transfer function.
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}
};

class cColorSpaceLinearSRGB : public cColorSpace {
public:
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}
};

class cColorSpaceLinearRIMM : public cColorSpace {
public:
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}
};

}  // namespace mv::engine

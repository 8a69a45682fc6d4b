// RGB spaces given by a primaries matrix: sRGB (IEC 61966-2-1, 0..255 with its transfer
// function), linear sRGB (0..255) and linear RIMM RGB (ISO 22028-2, 0..1). XYZ is relative to the
// space's own white (D65 for sRGB, D50 for RIMM); no adaptation happens here.
#pragma once

#include "engine/space/ColorSpace.h"

namespace mv::engine {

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

// XYZ itself, Yxy (order Y, x, y) and luminance: the spaces that are XYZ re-arranged.
#pragma once

#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine {

class cColorSpaceXYZ : public cColorSpace {
public:
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}
};

class cColorSpaceYxy : public cColorSpace {
public:
    explicit cColorSpaceYxy(const ColorSpaceStruct& description);
    // y = 0 gives XYZ 0, 0, 0.
    void ToXYZ(const double* in, double* out) const override;
    // A sum of 0 gives the white's chromaticity.
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}

private:
    double mWhiteX;
    double mWhiteY;
};

class cColorSpaceLux : public cColorSpace {
public:
    // X, Y and Z all take the luminance.
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}
};

}  // namespace mv::engine

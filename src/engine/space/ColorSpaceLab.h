// CIELAB and CIELCh relative to a description's white, and the direct steps between them.
#pragma once

#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine {

// Converts between Lab and XYZ on the scale of the description's white. ToXYZ keeps negative
// components, so such colours can still be converted back.
class cColorSpaceLab : public cColorSpace {
public:
    explicit cColorSpaceLab(const ColorSpaceStruct& description);
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}

private:
    // Filled once by the constructor; later changes to the description do not reach it.
    double mWhite[3];
};

// Converts between LCh and XYZ by way of Lab. A colour that ToXYZ had to clamp does not come back
// unchanged through FromXYZ.
class cColorSpaceLch : public cColorSpace {
public:
    explicit cColorSpaceLch(const ColorSpaceStruct& description);
    // Negative X, Y or Z become 0.
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}

private:
    double mWhite[3];
};

// Changes only the coordinates, so it holds no white, and SameFamilyStep is the one operation that
// writes output.
class cColorSpaceLabtoLch : public cColorSpace {
public:
    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double* in, double* out) const override;
};

// The reverse step, equally without state.
class cColorSpaceLchtoLab : public cColorSpace {
public:
    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double* in, double* out) const override;
};

}  // namespace mv::engine

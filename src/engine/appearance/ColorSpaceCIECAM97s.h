// The CIECAM97s step of a translation: XYZ to J, C, h and back, unscaled.
#pragma once

#include "engine/appearance/Ciecam97sModel.h"
#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine {

class cColorSpaceCIECAM97s : public cColorSpace {
public:
    // The description's viewing conditions and white (its illuminant's when in use); the
    // absolute flag is not read.
    explicit cColorSpaceCIECAM97s(const ColorSpaceStruct& description);

    void ToXYZ(const double* in, double* out) const override { mModel.Inverse(in, out); }
    void FromXYZ(const double* in, double* out) const override { mModel.Forward(in, out); }
    void SameFamilyStep(const double*, double*) const override {}

private:
    cCIECAM97sModel mModel;
};

}  // namespace mv::engine

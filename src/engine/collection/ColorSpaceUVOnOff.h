// Reflectance measured with and without UV in the illumination: the UV-excited part (the
// difference of the two, weighted by the UV illuminant, or the UV-included curve itself) is
// scaled, corrected by steps of the first reflectance value and re-expressed under the main
// illuminant, then added to the UV-excluded curve.
#pragma once

#include "engine/containers/MatrixDC.h"
#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

#include <memory>

namespace mv::engine {

class cColorSpaceSpectral;

class cColorSpaceUVOnOff : public cColorSpace {
public:
    explicit cColorSpaceUVOnOff(const ColorSpaceStructUVOnOff& description);
    ~cColorSpaceUVOnOff() override;

    // The pair to XYZ: the UV-excluded curve through the description's spectral space plus the
    // UV-excited part under equal energy.
    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double*, double*) const override {}
    void SameFamilyStep(const double*, double*) const override {}
    // The pair to one reflectance curve on the base range.
    void SideStepForward(const double* in, double* out) const override;

    double mUVScaleFactor = 1.0;

private:
    ColorSpaceStructUVOnOff mDescription;
    std::unique_ptr<cColorSpaceSpectral> mOffSpace;
    std::unique_ptr<cColorSpaceSpectral> mOnSpace;
    cMatrixDC mCorrection;        // K x N
    cMatrixDC mStepReflectance;   // 1 x K
    cMatrixDC mMainIlluminant;    // 1 x N, at least 1e-100
    cMatrixDC mWavelengths;       // 1 x N
    cMatrixDC mUVOnWavelengths;   // 1 x M
    cMatrixDC mUVIlluminant;      // 1 x N
    int mN = 0;
    int mM = 0;

    // Steps 1 to 6: the UV-excluded curve and the UV-excited part, both on the base range.
    void split(const double* in, double* off, double* excited) const;
};

}  // namespace mv::engine

// The spectral step of a translation: reflectance on the source description's wavelength grid to
// XYZ (perfect reflector = the illuminant's white with Y = 1), and resampling of a curve from the
// source grid onto the destination's.
#pragma once

#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/spectral/SpectralWeighting.h"

#include <memory>
#include <vector>

namespace mv::engine {

class cColorSpaceSpectral : public cColorSpace {
public:
    // The weighting comes from the source (range, observer, illuminant, method, absolute flag);
    // the destination only sets the grid of the side steps.
    cColorSpaceSpectral(const ColorSpaceStruct& source, const ColorSpaceStruct& destination);

    void ToXYZ(const double* in, double* out) const override;
    void FromXYZ(const double*, double*) const override {}
    // Copies between equal ranges, else resamples from the source grid onto the destination's.
    void SideStepForward(const double* in, double* out) const override;
    // The input lies on the source grid and the caller's buffer on the destination's, so this
    // resamples the same way as the forward step.
    void SideStepBackward(const double* in, double* out) const override;
    void SameFamilyStep(const double*, double*) const override {}

    const cSpectralWeighting& weighting() const { return *mWeighting; }
    // True when the weights are ASTM E308 tables.
    bool usesE308Table() const { return mE308; }

private:
    std::unique_ptr<cSpectralWeighting> mWeighting;
    bool mE308 = false;
    bool mSameRange = true;
    int mSampleCount = 0;
    std::vector<double> mSourceGrid;
    std::vector<double> mDestinationGrid;

    void resample(const double* in, double* out) const;
};

}  // namespace mv::engine

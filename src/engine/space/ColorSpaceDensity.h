// Four densities (red, green, blue, visual) of a reflectance spectrum relative to a reference:
// the illuminant of the density description when it uses one, else a reflectance of 1.
#pragma once

#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

#include <array>
#include <vector>

namespace mv::engine {

class cColorSpaceDensity : public cColorSpace {
public:
    // The weights and the reference on the spectral source's grid.
    cColorSpaceDensity(const ColorSpaceStruct& density, const ColorSpaceStruct& source);
    void ToXYZ(const double*, double*) const override {}
    void FromXYZ(const double*, double*) const override {}
    // Spectrum (sample count values) to four densities.
    void SameFamilyStep(const double* in, double* out) const override;

    int sampleCount() const { return mSampleCount; }
    const std::vector<double>& weights(int channel) const { return mWeights[channel]; }

private:
    std::array<std::vector<double>, 4> mWeights;
    std::vector<double> mReference;
    int mSampleCount = 0;
};

}  // namespace mv::engine

// The conversion step a translation builds for a description. The colour-appearance, hue-
// linearised and collection spaces join the translations here, by adding their cases.
#pragma once

#include "engine/space/ColorSpace.h"
#include "engine/space/ColorSpaceStruct.h"

#include <memory>

namespace mv::engine {

// The step of the description's type, built from the description; null for a type without one.
std::unique_ptr<cColorSpace> MakeColorSpaceStep(const ColorSpaceStruct& description, int linearHueOption);
// The one direct step between two spaces of the Lab/LCh family with the same white, or null when
// the pair has none.
std::unique_ptr<cColorSpace> MakeSameFamilyStep(const ColorSpaceStruct& source, int destinationType,
                                                int linearHueOption);
// The model step of a LabPQR or LabLab description (spectrum to model values and back), or null.
std::unique_ptr<cColorSpace> MakeFamilyModelStep(const ColorSpaceStruct& description);
// The step of a UV on/off description, or null.
std::unique_ptr<cColorSpace> MakeUVOnOffStep(const ColorSpaceStruct& description);

}  // namespace mv::engine

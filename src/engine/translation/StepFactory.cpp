#include "engine/translation/StepFactory.h"

#include "engine/space/ColorSpaceLab.h"
#include "engine/space/ColorSpaceRGB.h"
#include "engine/space/ColorSpaceXYZ.h"

namespace mv::engine {

std::unique_ptr<cColorSpace> MakeColorSpaceStep(const ColorSpaceStruct& description, int) {
    switch (description.mType) {
        case kSpaceLab: return std::make_unique<cColorSpaceLab>(description);
        case kSpaceLch: return std::make_unique<cColorSpaceLch>(description);
        case kSpaceXYZ: return std::make_unique<cColorSpaceXYZ>();
        case kSpaceYxy: return std::make_unique<cColorSpaceYxy>(description);
        case kSpaceSRGB: return std::make_unique<cColorSpaceSRGB>();
        case kSpaceLinearSRGB: return std::make_unique<cColorSpaceLinearSRGB>();
        case kSpaceLinearRIMM: return std::make_unique<cColorSpaceLinearRIMM>();
        case kSpaceLux: return std::make_unique<cColorSpaceLux>();
        default: return nullptr;
    }
}

std::unique_ptr<cColorSpace> MakeSameFamilyStep(const ColorSpaceStruct& source, int destinationType, int) {
    if (source.mType == kSpaceLab && destinationType == kSpaceLch) return std::make_unique<cColorSpaceLabtoLch>();
    if (source.mType == kSpaceLch && destinationType == kSpaceLab) return std::make_unique<cColorSpaceLchtoLab>();
    return nullptr;
}

std::unique_ptr<cColorSpace> MakeFamilyModelStep(const ColorSpaceStruct&) { return nullptr; }

std::unique_ptr<cColorSpace> MakeUVOnOffStep(const ColorSpaceStruct&) { return nullptr; }

}  // namespace mv::engine

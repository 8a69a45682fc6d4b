/*
 * Picks the step class for a description and returns a new object that the caller owns. Ordinary
 * spaces are chosen by mType, while steps that need the fields of a derived description are chosen
 * by dynamic_cast. Null means there is no step, and cColorTranslate::addStep turns it into an
 * unsupported translation.
 */
#include "engine/translation/StepFactory.h"

#include "engine/appearance/ColorSpaceCIECAM02.h"
#include "engine/appearance/ColorSpaceCIECAM97s.h"
#include "engine/collection/ColorSpaceCollection.h"
#include "engine/collection/ColorSpaceUVOnOff.h"
#include "engine/linearhue/ColorSpaceLinearHue.h"
#include "engine/space/ColorSpaceLab.h"
#include "engine/space/ColorSpaceRGB.h"
#include "engine/space/ColorSpaceXYZ.h"

namespace mv::engine {

// The hue option reaches only the two hue-linearised steps. Steps made without the description
// behave alike for every description of their type.
std::unique_ptr<cColorSpace> MakeColorSpaceStep(const ColorSpaceStruct& description, int linearHueOption) {
    switch (description.mType) {
        case kSpaceLab: return std::make_unique<cColorSpaceLab>(description);
        case kSpaceLch: return std::make_unique<cColorSpaceLch>(description);
        case kSpaceXYZ: return std::make_unique<cColorSpaceXYZ>();
        case kSpaceYxy: return std::make_unique<cColorSpaceYxy>(description);
        case kSpaceSRGB: return std::make_unique<cColorSpaceSRGB>();
        case kSpaceLinearSRGB: return std::make_unique<cColorSpaceLinearSRGB>();
        case kSpaceLinearRIMM: return std::make_unique<cColorSpaceLinearRIMM>();
        case kSpaceLux: return std::make_unique<cColorSpaceLux>();
        case kSpaceCIECAM97s: return std::make_unique<cColorSpaceCIECAM97s>(description);
        case kSpaceLinearHueLch: return std::make_unique<cColorSpaceLinearHueLch>(description, linearHueOption);
        case kSpaceLinearHueLab: return std::make_unique<cColorSpaceLinearHueLab>(description, linearHueOption);
        case kSpacePCA:
            // A description that has the PCA type but another class yields null instead of a bad
            // cast.
            if (const auto* pca = dynamic_cast<const ColorSpaceStructPCA*>(&description)) {
                return std::make_unique<cColorSpacePCA>(*pca);
            }
            return nullptr;
        // Every type not listed ends up here, family types included, which is why the translation
        // passes a family through baseOf first.
        default: return MakeCIECAM02Space(description);
    }
}

std::unique_ptr<cColorSpace> MakeSameFamilyStep(const ColorSpaceStruct& source, int destinationType,
                                                int linearHueOption) {
    // Lab and LCh differ only in rectangular or polar form, so these two steps need neither white
    // nor description.
    if (source.mType == kSpaceLab && destinationType == kSpaceLch) return std::make_unique<cColorSpaceLabtoLch>();
    if (source.mType == kSpaceLch && destinationType == kSpaceLab) return std::make_unique<cColorSpaceLchtoLab>();
    return MakeLinearHueDirectStep(source, destinationType, linearHueOption);
}

std::unique_ptr<cColorSpace> MakeFamilyModelStep(const ColorSpaceStruct& description) {
    // The class decides here, not mType, so a family description on any type value gets its model
    // step.
    if (const auto* labLab = dynamic_cast<const ColorSpaceStructLabLab*>(&description)) {
        return std::make_unique<cColorSpaceLabLab>(*labLab);
    }
    if (const auto* labPQR = dynamic_cast<const ColorSpaceStructLabPQR*>(&description)) {
        return std::make_unique<cColorSpaceLabPQR>(*labPQR);
    }
    return nullptr;
}

std::unique_ptr<cColorSpace> MakeUVOnOffStep(const ColorSpaceStruct& description) {
    if (const auto* uv = dynamic_cast<const ColorSpaceStructUVOnOff*>(&description)) {
        return std::make_unique<cColorSpaceUVOnOff>(*uv);
    }
    return nullptr;
}

}  // namespace mv::engine

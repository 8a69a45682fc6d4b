/*
 * Builds the CIECAM97s model from a description, fetching the white first because the model member
 * has no default constructor.
 */
#include "engine/appearance/ColorSpaceCIECAM97s.h"

namespace mv::engine {

namespace {

cCIECAM97sModel modelFor(const ColorSpaceStruct& description) {
    double white[3];
    description.GetWhite(white);
    return cCIECAM97sModel(description.mViewingConditions.data(), white);
}

}  // namespace

cColorSpaceCIECAM97s::cColorSpaceCIECAM97s(const ColorSpaceStruct& description)
    : mModel(modelFor(description)) {}

}  // namespace mv::engine

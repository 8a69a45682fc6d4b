#pragma once
// Guide colours made by hand for the chip tests: no guide file is needed to draw or drag a chip.
#include "colormodel/CLColor.h"

#include <memory>
#include <string>

namespace mv::test {

inline std::shared_ptr<CLColor> makeColour(int r, int g, int b, std::string number = "12-3456", int databaseIdentifier = 1) {
    auto colour = std::make_shared<CLColor>();
    const int rgb[3] = {r, g, b};
    colour->setVeltorasRGB(rgb);
    colour->veltoraFandeckIdentifier = "test-guide";
    colour->veltoraDatabaseIdentifier = databaseIdentifier;
    colour->veltoraNumber = std::move(number);
    colour->veltoraCompanyName = "VELTORA";
    return colour;
}

}  // namespace mv::test

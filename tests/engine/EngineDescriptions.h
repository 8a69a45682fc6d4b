// Space descriptions the engine tests and benchmarks build their translations from.
#pragma once

#include "engine/illuminant/Illuminant.h"
#include "engine/space/ColorSpaceStruct.h"

namespace mv::engine::test {

// A description of one space type, every other field at its default.
inline ColorSpaceStruct described(int type) {
    ColorSpaceStruct d;
    d.SetType(type);
    return d;
}

// Spectra from 380 to 730 nm under D50.
inline ColorSpaceStruct spectralD50(double step = 10) {
    ColorSpaceStruct d = described(kSpaceSpectral);
    d.SetSpectralRange(380, 730, step);
    cIlluminantDescription d50;
    d50.SetD50();
    d.SetIlluminantDescription(d50);
    return d;
}

}  // namespace mv::engine::test

#pragma once

#include "engine/illuminant/Illuminant.h"

namespace mv::engine {

// The tabulated white (X, Z for Y = 1) of an illuminant under the CIE 1931 or 1964 observer; false
// when the table has no row for it and the white must be integrated.
bool TabulatedWhitePoint(int illuminantType, double cct, int observerType, double& x, double& z);

}  // namespace mv::engine

#pragma once
// The one place where the guide generator converts colours. Lab is CIELAB against D50.

#include <array>
#include <optional>

namespace mv::guidegen {

using Triple = std::array<double, 3>;

// sRGB components on 0..255 to Lab.
Triple labFromSRGB(const Triple& rgb);
Triple lchFromLab(const Triple& lab);
Triple labFromLCh(const Triple& lch);
// The sRGB colour (0..255, rounded to whole steps) that shows `lab`; nothing when `lab` lies
// outside the sRGB gamut.
std::optional<Triple> sRGBFromLab(const Triple& lab);

}  // namespace mv::guidegen

#pragma once
// The one place where the guide generator converts colours. Every conversion goes through the
// colour engine's plain functions, so that a shipped guide's Lab, LCh and sRGB values are the ones
// the application computes: a photo pixel of a chip's sRGB finds that chip's Lab again.

#include <array>
#include <optional>

namespace mv::guidegen {

using Triple = std::array<double, 3>;
// Reflectance factors at 380, 390, ..., 730 nm.
using Reflectance = std::array<double, 36>;

// sRGB components on 0..255 to Lab (D50).
Triple labFromSRGB(const Triple& rgb);
Triple lchFromLab(const Triple& lab);
Triple labFromLCh(const Triple& lch);
Triple labFromReflectance(const Reflectance& reflectance);
// The sRGB colour (0..255, rounded to whole steps) whose Lab is `lab`; nothing when `lab` lies
// outside the sRGB gamut.
std::optional<Triple> sRGBFromLab(const Triple& lab);

}  // namespace mv::guidegen

#pragma once
// The guides the application ships, made from public data and systematic colour series.

#include <string>

#include "GuideWriter.h"

namespace mv::guidegen {

// The 267 ISCC-NBS centroid colours with their names from a tab-separated list (Number, Name,
// sR, sG, sB, Family); each hue family starts on a new page.
Guide centroidGuide(const std::string& listPath);
// 2,100 colours: 50 hues × 6 lightness levels, one page each with 7 chroma steps out to the
// sRGB gamut; with reference CMYK values.
Guide hueCircleGuide();
// Greys and two series of faint tints, each series on pages of its own.
Guide neutralGuide();
// Colours of smooth reflectance curves (edges, bands and notches at seven depths), with their
// spectral data; curves whose colour sRGB cannot show leave spacers.
Guide spectralGuide();

}  // namespace mv::guidegen

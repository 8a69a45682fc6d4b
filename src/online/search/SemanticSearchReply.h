// Reading the Dyewell service's reply: the text of every "return" element, stripped of "CxF:",
// is a colour document whose "ColorSpaceSpectral" elements hold reflectance points from 380 nm
// in 10 nm steps. Each curve becomes a colour value and then the closest colour of a guide.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "colormodel/CLLibrary.h"
#include "engine/api/ColorEngine.h"

namespace mv {

struct SpectralElement {
    int points = 0;  // ReflectancePoint children read, before completing or cutting
    ReflectanceCurve36 curve{};
};

// Every spectral element of the reply in document order; none for a reply that is no XML,
// has no "return" text or a colour document that is no XML. Both documents are parsed with
// recovery from malformed input, but never with entities expanded, a DTD loaded or the network.
// A curve keeps its first 36 points; a shorter one repeats its last point up to 730 nm.
std::vector<SpectralElement> ReadSemanticSearchReply(std::string_view body);

// The guide colours that best match the reply's curves, in order; the same colour may come more
// than once, and an element without points or without a match gives none.
CLColorList ParseSemanticSearchResult(std::string_view body, const std::shared_ptr<CLLibrary>& library);

}  // namespace mv

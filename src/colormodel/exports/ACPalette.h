#pragma once
// The swatch-exchange library's reference-counted palette: colours in order, each retained.

#include <cstdint>
#include <vector>

#include "colormodel/exports/ACColor.h"

namespace mv {

struct _ACPalette {
    int32_t refCount = 1;
    std::vector<ACColor*> colors;
};

_ACPalette* ACPaletteCreate();
void ACPaletteRelease(_ACPalette* palette);
void ACPaletteRemoveAllColors(_ACPalette* palette);
// Retains the colour and appends it; when the list cannot grow, the colour is neither retained
// nor appended.
void ACPaletteAppendColor(_ACPalette* palette, ACColor* color);

}  // namespace mv

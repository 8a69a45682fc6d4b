/*
 * Keeps one reference on each colour in the list and drops them when the list is emptied or the
 * palette's last reference goes.
 */
#include "colormodel/exports/ACPalette.h"

#include <new>

namespace mv {

_ACPalette* ACPaletteCreate() { return new _ACPalette; }

void ACPaletteRelease(_ACPalette* palette) {
    if (palette == nullptr || --palette->refCount > 0) return;
    ACPaletteRemoveAllColors(palette);
    delete palette;
}

void ACPaletteRemoveAllColors(_ACPalette* palette) {
    for (ACColor* color : palette->colors) ACColorRelease(color);
    palette->colors.clear();
    palette->colors.shrink_to_fit();
}

void ACPaletteAppendColor(_ACPalette* palette, ACColor* color) {
    if (palette == nullptr || color == nullptr) return;
    try {
        // Growing the list can throw, so it comes before the retain and a failure leaves nothing
        // to undo.
        palette->colors.push_back(color);
    } catch (const std::bad_alloc&) {
        return;
    }
    ACColorRetain(color);
}

}  // namespace mv

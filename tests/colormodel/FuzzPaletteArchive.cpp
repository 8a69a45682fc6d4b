// Feeds arbitrary bytes to the palette readers: a palette archive (as read from the palette folder
// or received from another device), a first-version palette, and the palette index.
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/palettes/PaletteIndex.h"
#include "colormodel/palettes/VersionOnePalettes.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>

namespace {

// What the screens read of a palette; then the palette is dropped as a deleted one is, so that
// nothing stays marked or on disk between inputs.
void use(const mv::CLUserLibrary::Ref& palette) {
    palette->colors();
    palette->extractedColors();
    palette->description();
    palette->backgroundImagePath();
    palette->setExtractionImage(nullptr);
    palette->deletePalette();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mv::registerPaletteCodingClasses();
    const std::span<const uint8_t> bytes(data, size);
    const auto object = mv::KeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (auto palette = std::dynamic_pointer_cast<mv::CLUserLibrary>(object)) use(palette);
    if (auto old = std::dynamic_pointer_cast<mv::VTUserLibrary>(object)) use(old->convertToCLUserLibrary());
    if (auto index = mv::KeyedUnarchiver::unarchiveValueWithData(bytes); index && index->isArray())
        mv::palettesInIndexOrder(*index->getArray(), {});
    return 0;
}

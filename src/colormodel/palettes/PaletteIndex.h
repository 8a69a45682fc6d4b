#pragma once
// The palette index: the uuids of the palette list in display order, a keyed archive of an array
// of strings. The list build and the version-1 conversion both order palettes by an index.
#include "colormodel/palettes/CLUserLibrary.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace mv {

// For each uuid of the index, in index order, the first palette with that uuid; uuids without a
// palette are skipped.
std::vector<CLUserLibrary::Ref> palettesInIndexOrder(const Value::Array& index,
                                                     const std::vector<CLUserLibrary::Ref>& palettes);
// The index as an array; nothing when the file is missing or does not hold an array.
std::optional<Value::Array> readPaletteIndex(const std::filesystem::path& path);
// The palette index file holding an archive of nil, until the next save writes the real order.
void writeNilPaletteIndex();

}  // namespace mv

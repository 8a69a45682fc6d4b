#pragma once
// The palette index: the uuids of the palette list in display order, a keyed archive of an array
// of strings. The list build and the version-1 conversion both order palettes by an index.
#include "colormodel/palettes/CLUserLibrary.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace mv {

// For each uuid of the index, in index order, the first palette with that uuid. A uuid without a
// palette takes what `inPlaceOf` makes for it at that position, or is skipped.
std::vector<CLUserLibrary::Ref> palettesInIndexOrder(
    const Value::Array& index, const std::vector<CLUserLibrary::Ref>& palettes,
    const std::function<CLUserLibrary::Ref(const std::string& uuid, size_t position)>& inPlaceOf = {});
// Appends the palettes that `list` lacks, in their order, while it holds fewer than `room`;
// answers those left out, each once.
std::vector<CLUserLibrary::Ref> appendPalettesNotListed(std::vector<CLUserLibrary::Ref>& list,
                                                        const std::vector<CLUserLibrary::Ref>& palettes, size_t room);
// Whether the index names any of the uuids.
bool indexNamesAny(const Value::Array& index, const std::function<bool(const std::string& uuid)>& known);

struct PaletteIndex {
    std::optional<Value::Array> uuids;  // when the file holds an array
    Data damaged;                       // the bytes of a file that exists but cannot be decoded
    int unreadable = 0;                 // the errno of a file there that could not be read
};
PaletteIndex readPaletteIndex(const std::filesystem::path& path);

// The palettes ordered as their uuids still stand in the bytes of a damaged index (an archive
// keeps its strings in order); those not found there follow in their own order.
std::vector<CLUserLibrary::Ref> palettesInSalvagedOrder(const Data& damagedIndex, std::vector<CLUserLibrary::Ref> palettes);

// The palette index file holding an archive of nil, until the next save writes the real order.
void writeNilPaletteIndex();

}  // namespace mv

#include "colormodel/palettes/PaletteIndex.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace mv {

namespace fs = std::filesystem;

std::vector<CLUserLibrary::Ref> palettesInIndexOrder(const Value::Array& index, const std::vector<CLUserLibrary::Ref>& palettes) {
    std::vector<CLUserLibrary::Ref> ordered;
    for (const Value& uuid : index) {
        const std::string* text = uuid.getString();
        if (text == nullptr) continue;
        for (const auto& palette : palettes)
            if (palette->uuid() == *text) {
                // An index that names a uuid twice still shows its palette once.
                if (std::find(ordered.begin(), ordered.end(), palette) == ordered.end()) ordered.push_back(palette);
                break;
            }
    }
    return ordered;
}

std::optional<Value::Array> readPaletteIndex(const fs::path& path) {
    const auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    Error error;
    const auto value = KeyedUnarchiver::unarchiveValueWithData(*bytes, &error);
    if (!value) logSystemf("Unreadable palette index %s: %s", path.c_str(), error.localizedDescription().c_str());
    if (const auto* array = value ? value->getArray() : nullptr) return *array;
    return std::nullopt;
}

void writeNilPaletteIndex() {
    writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(), KeyedArchiver::archivedDataWithRootObject(Value()));
}

}  // namespace mv

/*
 * Reads a stored palette order and applies it to palettes already loaded. A read ends in one of
 * four ways: an array of uuids, undecodable bytes kept for salvage, an errno, or nothing at all.
 * The array is what palettesInIndexOrder takes, after which appendPalettesNotListed can add the
 * palettes it did not name. The raw bytes are what palettesInSalvagedOrder takes.
 */
#include "colormodel/palettes/PaletteIndex.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>

namespace mv {

namespace fs = std::filesystem;

std::vector<CLUserLibrary::Ref> palettesInIndexOrder(
    const Value::Array& index, const std::vector<CLUserLibrary::Ref>& palettes,
    const std::function<CLUserLibrary::Ref(const std::string& uuid, size_t position)>& inPlaceOf) {
    std::vector<CLUserLibrary::Ref> ordered;
    for (const Value& uuid : index) {
        const std::string* text = uuid.getString();
        if (text == nullptr) continue;
        const auto named = [&](const auto& palette) { return palette->uuid() == *text; };
        // An index that names a uuid twice still shows its palette once.
        if (std::ranges::any_of(ordered, named)) continue;
        if (const auto found = std::ranges::find_if(palettes, named); found != palettes.end()) {
            ordered.push_back(*found);
        } else if (inPlaceOf) {
            // The position counts the palettes placed so far, not the index entries: if the second
            // of three uuids is skipped, the third gets position 1. The palette made should carry
            // the uuid asked for, because the duplicate check above compares uuids of placed
            // palettes.
            if (auto made = inPlaceOf(*text, ordered.size())) ordered.push_back(std::move(made));
        }
    }
    return ordered;
}

std::vector<CLUserLibrary::Ref> appendPalettesNotListed(std::vector<CLUserLibrary::Ref>& list,
                                                        const std::vector<CLUserLibrary::Ref>& palettes, size_t room) {
    std::vector<CLUserLibrary::Ref> leftOut;
    for (const auto& palette : palettes) {
        // References are compared here, not uuids. With nine palettes in the list, room for ten
        // and three missing, one is appended and two are answered.
        if (std::ranges::find(list, palette) != list.end() || std::ranges::find(leftOut, palette) != leftOut.end()) continue;
        if (list.size() < room) list.push_back(palette);
        else leftOut.push_back(palette);
    }
    return leftOut;
}

bool indexNamesAny(const Value::Array& index, const std::function<bool(const std::string& uuid)>& known) {
    return std::ranges::any_of(index, [&](const Value& uuid) {
        const std::string* text = uuid.getString();
        return text != nullptr && known(*text);
    });
}

PaletteIndex readPaletteIndex(const fs::path& path) {
    PaletteIndex index;
    Error error;
    std::error_code ec;
    // Only a file is read: a pipe named like it would hold the start for ever. Anything else there
    // is not taken for a missing order either.
    const auto type = std::filesystem::status(path, ec).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
        logSystemf("The palette index %s is not a file", path.c_str());
        // A pipe or folder gives no error from status, so EINVAL marks it; a failed status keeps
        // its own errno.
        index.unreadable = ec ? ec.value() : EINVAL;
        return index;
    }
    auto bytes = readFile(path, &error);
    if (!bytes) {
        // A missing file is no failure: the result stays empty, with unreadable at 0.
        if (error.code != ENOENT) index.unreadable = int(error.code);
        return index;
    }
    const auto value = KeyedUnarchiver::unarchiveValueWithData(*bytes, &error);
    if (const auto* array = value ? value->getArray() : nullptr) {
        index.uuids = *array;
    } else if (!value) {
        logSystemf("Unreadable palette index %s: %s", path.c_str(), error.localizedDescription().c_str());
        index.damaged = std::move(*bytes);
    }
    return index;
}

std::vector<CLUserLibrary::Ref> palettesInSalvagedOrder(const Data& damagedIndex, std::vector<CLUserLibrary::Ref> palettes) {
    const auto place = [&](const CLUserLibrary::Ref& palette) {
        const std::string uuid = palette->uuid();
        // An empty uuid would match at offset 0 and sort first, so it is given the place of one
        // not found, the end of the bytes. In 100 bytes, uuids at 40 and 12 and one absent get 40,
        // 12 and 100; the stable sort keeps ties in their given order.
        if (uuid.empty()) return damagedIndex.size();
        return size_t(std::search(damagedIndex.begin(), damagedIndex.end(), uuid.begin(), uuid.end()) - damagedIndex.begin());
    };
    std::ranges::stable_sort(palettes, {}, place);
    return palettes;
}

void writeNilPaletteIndex() {
    writeFileAtomically(CLUserLibrary::userPalettesFileIndexFilename(), KeyedArchiver::archivedDataWithRootObject(Value()));
}

}  // namespace mv

/*
 * Decodes the archives of the first version and rebuilds each as a palette of the current form.
 * The update unarchives every matching file into a VTUserLibrary, whose conversion asks each
 * VTColor for an entry found anew in today's guides. The coding classes have to be registered
 * before the first file is unarchived. Each converted palette is synced by itself; only then is
 * the order of the whole list settled, from the old index if possible.
 */
#include "colormodel/palettes/VersionOnePalettes.h"

#include "colormodel/palettes/PaletteCoding.h"
#include "colormodel/palettes/PaletteIndex.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mv {

namespace fs = std::filesystem;

namespace {

// The old index is consulted only when exactly this many palettes were converted. It is also the
// room given to appendPalettesNotListed.
constexpr size_t kPaletteCount = 10;

// First-version guide names: the current guides kept their names; the older coated and uncoated
// editions were replaced by today's guides.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFandeckNames{{
    {"Hue Circle", "Hue Circle"},
    {"Centroid Atlas", "Centroid Atlas"},
    {"Neutral Steps", "Neutral Steps"},
    {"Spectral Ramps", "Spectral Ramps"},
    {"Hue Wheel Coated", "Hue Circle"},
    {"Hue Wheel Uncoated", "Spectral Ramps"},
    {"Grey Scale Coated", "Neutral Steps"},
    {"Grey Scale Uncoated", "Centroid Atlas"},
}};

}  // namespace

// ---- Entries ----

std::optional<std::string> VTColor::convertOldFandeckNameToNewFandeckName(std::string_view name) {
    // Names must match exactly, including case: "Hue Wheel Uncoated" gives "Spectral Ramps", while
    // "hue wheel uncoated" gives none.
    for (const auto& [old, current] : kFandeckNames)
        if (old == name) return std::string(current);
    // A string_view need not end in a null character, so its length is passed as the precision.
    logSystemf("NO NEW FANDECK FOUND FOR CONVERSION: %.*s", int(name.size()), name.data());
    return std::nullopt;
}

// Only the guide and the number decide the colour; the stored name is not consulted. An unknown
// guide name, a guide that is not available and a number without a match all end in null, which
// makes the caller drop the entry.
std::shared_ptr<CLUserColor> VTColor::convertToCLUserColor() const {
    const auto guideName = convertOldFandeckNameToNewFandeckName(libraryName);
    const auto guide = guideName ? CLLibrary::veltoraFandeckWithName(*guideName) : nullptr;
    if (!guide) return nullptr;
    const auto found = guide->searchForColorsInBookOrderWithContent(number);
    // The search can answer several colours, and the last one is taken.
    if (found.empty() || !found.back()) return nullptr;
    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(found.back());
    if (voiceMemo) entry->setVoiceMemo(voiceMemo);
    return entry;
}

void VTColor::initWithCoder(KeyedUnarchiver& coder) {
    name = decodeStringForKey(coder, "name").value_or("");
    number = decodeStringForKey(coder, "number").value_or("");
    libraryName = decodeStringForKey(coder, "libraryName").value_or("");
    voiceMemo = coder.decodeObjectOfClass<CLVoiceMemo>("voiceMemo");
}

// ---- Palettes ----

CLUserLibrary::Ref VTUserLibrary::convertToCLUserLibrary() const {
    auto palette = CLUserLibrary::create();
    // A first-version palette without a uuid keeps the new one, so that its file is found again.
    if (!uuid.empty()) palette->setUuid(uuid);
    palette->setName(name);
    palette->setLocation(location);
    palette->setHasLocation(hasLocation);
    palette->setAddressString(addressString);
    palette->setBackgroundImagePath(backgroundImagePath);
    std::vector<std::shared_ptr<CLUserColor>> entries;
    // Entries keep their order; a dropped one closes up without leaving a gap.
    for (const auto& colour : colors)
        if (auto entry = colour->convertToCLUserColor()) entries.push_back(std::move(entry));
    palette->setUserColors(std::move(entries));
    return palette;
}

void VTUserLibrary::initWithCoder(KeyedUnarchiver& coder) {
    uuid = decodeStringForKey(coder, "uuid").value_or("");
    name = decodeStringForKey(coder, "name").value_or("");
    // The address stays optional, so a palette archived without one is still told apart from one
    // that has it.
    addressString = decodeStringForKey(coder, "addressString");
    colors = coder.decodeArrayOfObjectsOfClass<VTColor>("colors");
    hasLocation = coder.decodeBoolForKey("hasLocation");
    // The coordinate is read only when the flag is set; otherwise it keeps its initial value.
    if (hasLocation)
        if (const Value place = coder.decodeValueForKey("location"); place.isDictionary())
            location = {place["latitude"].toReal(), place["longitude"].toReal()};
    backgroundImagePath = decodeStringForKey(coder, "backgroundImagePath").value_or("");
}

// ---- The conversion ----

bool CLUserLibrary::_updateUserPalettesDatabaseToVersion2() {
    registerPaletteCodingClasses();
    std::vector<Ref> converted;
    const fs::path folder = version1UserPalettesFolder();
    const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    // A folder that cannot be listed counts as empty, so the update runs to its end with nothing
    // converted and still answers true.
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
        if (fs::path(name).extension() != ".iupf") continue;
        // The cast gives null for an archive whose root is some other class, and that file is
        // passed over without stopping the rest.
        const auto old = std::dynamic_pointer_cast<VTUserLibrary>(KeyedUnarchiver::unarchiveObjectWithFile(folder / name));
        if (auto palette = old ? old->convertToCLUserLibrary() : nullptr) {
            palette->syncWithForce(true);
            converted.push_back(std::move(palette));
        }
    }

    // With nine palettes, say because one file could not be decoded, the old index is not read and
    // the list keeps the folder's listing order.
    if (converted.size() == kPaletteCount) {
        std::vector<Ref> list;
        if (auto index = readPaletteIndex(version1UserPalettesFileIndexFilename()).uuids) {
            // No inPlaceOf is given, so uuids without a converted palette are skipped. If the
            // index names seven of the ten, the list has seven here and the next step adds three.
            // A palette that had no uuid got a new one, which the old index cannot name, so it is
            // among those added.
            list = palettesInIndexOrder(*index, converted);
            // Palettes the old index does not name follow in listing order, so that none of the
            // ten drops out of the list.
            appendPalettesNotListed(list, converted, kPaletteCount);
        } else {
            // Reached when the old index is missing, unreadable or holds no array. The nil archive
            // goes to today's index file, not to the first version's.
            writeNilPaletteIndex();
            list = std::move(converted);
        }
        createBasicUserPalettesFromSourceLibs(list);
    } else {
        createBasicUserPalettesFromSourceLibs(converted);
    }
    syncLibrariesThatNeedIt();
    return true;
}

}  // namespace mv

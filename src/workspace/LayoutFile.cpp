/*
 * Turns a palette's uuid into a file path and moves card records between that file and memory. A
 * path that could not be formed is passed on as an empty path, which both the reader and the
 * writer refuse.
 */
#include "workspace/LayoutFile.h"

#include "colormodel/palettes/PaletteFiles.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace mv {

namespace fs = std::filesystem;

// The link itself is checked, not its target, so a dangling link counts as existing and is left
// alone. The path is returned even when the folder could not be made; a later write then reports
// its own error.
fs::path userLayoutFolder() {
    fs::path folder = applicationSupportDirectory() / "layout";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        Error error;
        if (!FileManager::defaultManager().createDirectoryAtPath(folder, true, mode_t(0700), &error))
            logSystemf("Layouts cannot be kept: %s", error.localizedDescription().c_str());
    }
    return folder;
}

fs::path layoutFilePathForPalette(const std::string& uuid) {
    if (!isPlainFileName(uuid)) return {};
    return userLayoutFolder() / (uuid + ".lyi");
}

std::optional<std::vector<BoothViewCellLayoutInfoRef>> layoutRecordsFromData(std::span<const uint8_t> bytes) {
    BoothViewCellLayoutInfo::registerForArchives();
    KeyedUnarchiver unarchiver(bytes);
    // Checked twice: here for bytes that are no archive, and after decoding for contents of the
    // wrong kind.
    if (unarchiver.error()) return std::nullopt;
    auto records = unarchiver.decodeArrayOfObjectsOfClass<BoothViewCellLayoutInfo>(kKeyedArchiveRootObjectKey);
    if (unarchiver.error()) return std::nullopt;
    // Unusable records are nulled, not erased, because position ties a record to its colour. If
    // the second of three is unusable, the third still belongs to colour 2.
    for (auto& record : records)
        if (!record->isUsable()) record = nullptr;
    return records;
}

std::optional<std::vector<BoothViewCellLayoutInfoRef>> readLayoutFile(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return layoutRecordsFromData(*bytes);
}

bool writeLayoutFile(const fs::path& path, const std::vector<BoothViewCellLayoutInfoRef>& records) {
    if (path.empty()) return false;
    Error error;
    if (writeFileAtomically(path, KeyedArchiver::archivedDataWithRootObject(records), &error)) return true;
    logSystemf("The layout could not be saved: %s", error.localizedDescription().c_str());
    return false;
}

}  // namespace mv

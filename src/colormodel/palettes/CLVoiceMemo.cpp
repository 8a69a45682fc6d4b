/*
 * Ties each memo to one audio file in the memos folder. The uuid doubles as the default file name,
 * and the path is rebuilt from the stored name on each request.
 */
#include "colormodel/palettes/CLVoiceMemo.h"

#include "colormodel/palettes/PaletteFiles.h"
#include "colormodel/palettes/PaletteCoding.h"

namespace mv {

namespace fs = std::filesystem;

fs::path CLVoiceMemo::voiceMemoFolder() { return paletteFolder("memos"); }

// uuid_ is declared before storedFilename_, so it is already set when its text is copied here.
CLVoiceMemo::CLVoiceMemo() : uuid_(Uuid::generate().string()), storedFilename_(uuid_.get()) {}

fs::path CLVoiceMemo::filename() const { return fileInFolder(voiceMemoFolder(), storedFilename_); }

bool CLVoiceMemo::audioFileExists() const {
    const fs::path path = filename();
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void CLVoiceMemo::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeObject(Value(uuid()), "uuid");
    coder.encodeObject(Value(storedFilename_), "filename");
}

void CLVoiceMemo::initWithCoder(KeyedUnarchiver& coder) {
    setUuid(decodeStringForKey(coder, "uuid").value_or(""));
    // Older archives hold a full path; only its last component names the file here.
    const std::string stored = decodeStringForKey(coder, "filename").value_or("");
    // "/old/memos/A" becomes "A"; a path ending in a slash gives an empty name, so the uuid
    // decoded above takes over.
    storedFilename_ = fs::path(stored).filename().string();
    if (storedFilename_.empty()) storedFilename_ = uuid();
}

}  // namespace mv

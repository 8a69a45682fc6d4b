#include "colormodel/palettes/PaletteFiles.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

namespace mv {

namespace fs = std::filesystem;

fs::path paletteFolder(std::string_view name) {
    const fs::path path = applicationSupportDirectory() / name;
    auto& files = FileManager::defaultManager();
    if (!files.fileExistsAtPath(path)) files.createDirectoryAtPath(path, true);
    return path;
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

fs::path fileInFolder(const fs::path& folder, std::string_view name) {
    return isPlainFileName(name) ? folder / name : fs::path();
}

void removeFileIgnoringErrors(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || fs::is_directory(fs::symlink_status(path, ec))) return;
    fs::remove(path, ec);
}

}  // namespace mv

#include "colormodel/palettes/PaletteFiles.h"

#include <sys/stat.h>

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

std::optional<FileVersion> fileVersion(const fs::path& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileVersion{uint64_t(status.st_dev), uint64_t(status.st_ino), uint64_t(status.st_size),
                       int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void removeFileIgnoringErrors(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || fs::is_directory(fs::symlink_status(path, ec))) return;
    fs::remove(path, ec);
}

}  // namespace mv

#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

std::mutex& environmentLock() {
    static std::mutex lock;
    return lock;
}

fs::path fromEnvironment(const char* name) {
    std::lock_guard guard(environmentLock());
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? fs::path(value) : fs::path();
}

fs::path executableDirectory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

}  // namespace

void setEnvironmentVariable(const char* name, const std::optional<std::string>& value) {
    std::lock_guard guard(environmentLock());
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

fs::path dataRootDirectory() {
    fs::path root = fromEnvironment("MYVELTORA_HOME");
    if (root.empty()) {
        fs::path base = fromEnvironment("XDG_DATA_HOME");
        if (base.empty()) {
            fs::path home = fromEnvironment("HOME");
            base = (home.empty() ? fs::path("/tmp") : home) / ".local" / "share";
        }
        root = base / "myVELTORA";
    }
    // The phone gives every application these folders from the start; so do we, once per root.
    static std::mutex mutex;
    static std::set<fs::path> made;
    std::lock_guard lock(mutex);
    if (made.insert(root).second) {
        std::error_code ec;
        for (const char* sub : {"Documents", "Library/Application Support", "Library/Caches", "Library/Preferences", "tmp"})
            fs::create_directories(root / sub, ec);
    }
    return root;
}

fs::path applicationSupportDirectory() { return dataRootDirectory() / "Library" / "Application Support"; }

fs::path documentsDirectory() { return dataRootDirectory() / "Documents"; }

fs::path cachesDirectory() { return dataRootDirectory() / "Library" / "Caches"; }

fs::path temporaryDirectory() { return dataRootDirectory() / "tmp"; }

fs::path userDefaultsFile() { return dataRootDirectory() / "Library" / "Preferences" / "myVELTORA.plist"; }

fs::path resourceDirectory() {
    fs::path dir = fromEnvironment("MYVELTORA_RESOURCES");
    if (dir.empty()) dir = executableDirectory().parent_path() / "resources";
    return dir;
}

fs::path pathForResource(std::string_view name, std::string_view extension) {
    std::string file(name);
    if (!extension.empty()) file += "." + std::string(extension);
    const fs::path path = resourceDirectory() / file;
    std::error_code ec;
    return fs::exists(path, ec) ? path : fs::path();
}

std::string fileNameFromText(std::string_view text, std::string_view fallback) {
    std::string name;
    for (unsigned char c : text)
        if (c >= 32 && c != 127 && c != '/' && c != '\\') name += char(c);
    if (name.size() > 120) {
        name.resize(120);
        // Drop a character cut in two: trailing continuation bytes and their lead byte.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    if (name.empty()) return std::string(fallback);
    if (name.front() == '.') name.front() = '_';
    return name;
}

fs::path unusedFilePath(const fs::path& folder, std::string_view base, std::string_view extension) {
    std::string ext = extension.empty() ? std::string() : "." + std::string(extension);
    fs::path path = folder / (std::string(base) + ext);
    for (int n = 2; fs::exists(path); ++n) path = folder / (std::string(base) + " " + std::to_string(n) + ext);
    return path;
}

}  // namespace mv

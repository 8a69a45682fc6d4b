#include "platform/foundation/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include <dlfcn.h>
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

// The folder the process started in, for a program started by a relative name.
const fs::path startFolder = [] {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    return ec ? fs::path() : folder;
}();

// The mapped file that holds this code, as the kernel names it: the program also when it was
// started through the dynamic loader (where /proc/self/exe names the loader).
fs::path mappedProgramFile() {
    const auto here = reinterpret_cast<uintptr_t>(&mappedProgramFile);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &pathAt) < 2 || pathAt == 0) continue;
        if (here < from || here >= to) continue;
        fs::path file = line.substr(size_t(pathAt));
        return file.is_absolute() ? file : fs::path();
    }
    return {};
}

// Without /proc: the name the program was started by, as the loader keeps it for the main program,
// made absolute against the start folder, or looked up on the PATH when it is a bare name.
fs::path programFileFromItsName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&programFileFromItsName), &info) == 0 || info.dli_fname == nullptr) return {};
    const fs::path name = info.dli_fname;
    if (name.empty()) return {};
    if (name.is_absolute()) return name;
    if (name.has_parent_path()) return startFolder.empty() ? fs::path() : startFolder / name;
    std::istringstream searchPath(fromEnvironment("PATH").string());
    for (std::string folder; std::getline(searchPath, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (candidate.is_absolute() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

fs::path findProgramDirectory() {
    fs::path file = mappedProgramFile();
    if (file.empty()) file = programFileFromItsName();
    if (file.empty()) return {};
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);  // through links, as an installed link is
    return ec ? fs::path() : real.parent_path();
}

}  // namespace

fs::path programDirectory() {
    static const fs::path folder = findProgramDirectory();
    return folder;
}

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
    if (dir.empty() && !programDirectory().empty()) dir = programDirectory().parent_path() / "resources";
    return dir;
}

fs::path pathForResource(std::string_view name, std::string_view extension) {
    std::string file(name);
    if (!extension.empty()) file += "." + std::string(extension);
    if (resourceDirectory().empty()) return {};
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

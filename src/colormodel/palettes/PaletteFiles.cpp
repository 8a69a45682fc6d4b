/*
 * Builds paths for palette files and decides which files may be touched. Names are checked as text
 * before they are joined to a folder, while folders are checked on disk for links. PhotosNamed
 * gathers what a folder's files mention, and gives up as a whole when one of them leaves doubt, so
 * a missing name can be trusted only from a complete reading.
 */
#include "colormodel/palettes/PaletteFiles.h"

#include <sys/stat.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>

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
    // The check must come before the join: with an absolute name, operator/ would drop `folder`
    // altogether.
    return isPlainFileName(name) ? folder / name : fs::path();
}

bool isProgramPhotoName(std::string_view name) {
    // The min keeps substr in range: a name of three characters gives an empty stem instead of
    // throwing.
    const std::string_view stem = name.substr(0, name.size() - std::min<size_t>(name.size(), 4));
    // The stem must hold no lower-case letter, yet the extension must be lower case: "AB.JPG"
    // fails on its ending alone.
    return name.ends_with(".jpg") && Uuid::fromString(stem) && std::ranges::none_of(stem, [](char c) { return c >= 'a' && c <= 'z'; });
}

bool isOwnPaletteFolder(const fs::path& folder) {
    const fs::path root = applicationSupportDirectory();
    // Compared as text, so a deeper folder or a trailing slash fails here before the disk is
    // asked.
    if (folder.parent_path() != root) return false;
    for (const fs::path& step : {root.parent_path(), root, folder}) {
        // lstat describes a link itself, where stat would follow it and report the folder behind
        // it.
        struct stat status {};
        if (::lstat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    }
    return true;
}

std::optional<PhotosNamed> PhotosNamed::inFolder(const fs::path& folder, std::string* why) {
    const auto unsure = [&](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return std::nullopt;
    };
    Error error;
    const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder, &error);
    if (!names) return unsure("the palette folder could not be listed: " + error.localizedDescription());
    PhotosNamed named;
    for (const auto& name : *names) {
        // A folder, a pipe or a device stores no name (and a pipe's read would wait for ever); a
        // link to nothing is gone. One whose kind cannot be learnt is read, and so judged.
        std::error_code ec;
        const auto type = fs::status(folder / name, ec).type();
        // not_found is tested apart from ec, because a missing target may set ec as well.
        if (type == fs::file_type::not_found || (!ec && type != fs::file_type::regular)) continue;
        auto bytes = readFile(folder / name, &error);
        if (!bytes) return unsure(name + " could not be read: " + error.localizedDescription());
        if (auto strings = stringsInPropertyList(*bytes)) {
            named.strings_.merge(*strings);
            continue;
        }
        std::string text(bytes->begin(), bytes->end());
        // Characters written as references ("&#65;") could spell any name.
        if (text.find("&#") != std::string::npos) return unsure(name + " is damaged and may name a photo in escaped text");
        named.undecoded_.push_back(std::move(text));
    }
    return named;
}

bool PhotosNamed::names(const std::string& photo) const {
    if (strings_.contains(photo)) return true;
    // A binary list keeps a string as ASCII, or as UTF-16 (big-endian); little-endian for safety.
    std::string wideBig, wideLittle;
    // The braces append exactly two bytes, zero included: "A1" becomes 00 41 00 31 in wideBig and
    // 41 00 31 00 in wideLittle.
    for (char c : photo) {
        wideBig += {'\0', c};
        wideLittle += {c, '\0'};
    }
    return std::ranges::any_of(undecoded_, [&](const std::string& text) {
        return text.find(photo) != std::string::npos || text.find(wideBig) != std::string::npos ||
               text.find(wideLittle) != std::string::npos;
    });
}

void removeFileIgnoringErrors(const fs::path& path) {
    std::error_code ec;
    // fs::remove would also delete an empty folder, hence the test. symlink_status does not follow
    // links, so a link to a folder passes and only the link goes.
    if (path.empty() || fs::is_directory(fs::symlink_status(path, ec))) return;
    fs::remove(path, ec);
}

}  // namespace mv

/*
 * Wraps file system work so that a failure comes back as false or an empty optional, with the
 * cause stored through the caller's Error pointer where one is taken. Codes from errno and from
 * std::error_code meet in fail, which makes the Error. Copy, move and remove first look at the
 * path itself without following a symbolic link, and a move between file systems is built on the
 * copy.
 */
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include "platform/foundation/AtomicFile.h"

namespace mv {

namespace fs = std::filesystem;

namespace {

// Returns false so that callers can report and return in one statement; a null error drops the
// cause.
bool fail(Error* error, int errnum, const fs::path& path) {
    if (error != nullptr) *error = posixError(errnum, path);
    return false;
}

bool fail(Error* error, const std::error_code& ec, const fs::path& path) { return fail(error, ec.value(), path); }

}  // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

bool FileManager::fileExistsAtPath(const fs::path& path, bool* isDirectory) const {
    std::error_code ec;
    // Follows symbolic links, so a dangling link counts as missing. When the result is false,
    // isDirectory is left untouched.
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return false;
    if (isDirectory != nullptr) *isDirectory = fs::is_directory(status);
    return true;
}

bool FileManager::createDirectoryAtPath(const fs::path& path, bool withIntermediateDirectories,
                                        std::optional<mode_t> permissions, Error* error) const {
    const mode_t mode = permissions.value_or(0755);
    if (!withIntermediateDirectories) {
        if (::mkdir(path.c_str(), mode) != 0) return fail(error, errno, path);
        if (permissions) ::chmod(path.c_str(), mode);  // not narrowed by the umask
        return true;
    }
    std::error_code ec;
    fs::path built;
    // Builds the path from its root: "/a/b" is tried as "/", "/a", "/a/b". Directories already
    // there keep their mode.
    for (const fs::path& part : path) {
        built /= part;
        if (fs::is_directory(built, ec)) continue;
        // EEXIST may mean that another process just made the directory, or that something else has
        // the name; the next check tells them apart.
        if (::mkdir(built.c_str(), mode) != 0 && errno != EEXIST) return fail(error, errno, built);
        if (!fs::is_directory(built, ec)) return fail(error, ENOTDIR, built);
        if (permissions) ::chmod(built.c_str(), mode);
    }
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const fs::path& path,
                                                                               Error* error) const {
    std::error_code ec;
    std::vector<std::string> names;
    // A failed step also ends the loop, and the names read so far are then dropped rather than
    // returned as a short list.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) {
        fail(error, ec, path);
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool FileManager::copyItemAtPath(const fs::path& from, const fs::path& to, Error* error) const {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return fail(error, EEXIST, to);
    // Links inside the tree are copied as links, not as what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return ec ? fail(error, ec, from) : true;
}

bool FileManager::moveItemAtPath(const fs::path& from, const fs::path& to, Error* error) const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec))) return fail(error, ENOENT, from);
    // Needed because rename would silently replace an existing file.
    if (fs::exists(fs::symlink_status(to, ec))) return fail(error, EEXIST, to);
    fs::rename(from, to, ec);
    if (ec.value() == EXDEV) {
        // Another file system: copy, then remove the original only once the copy is whole.
        if (!copyItemAtPath(from, to, error)) return false;
        // If this fails, the result is false although the whole copy already stands at the new
        // path.
        fs::remove_all(from, ec);
    }
    return ec ? fail(error, ec, from) : true;
}

bool FileManager::removeItemAtPath(const fs::path& path, Error* error) const {
    std::error_code ec;
    // remove_all takes a missing path as success, so this check is what reports ENOENT.
    if (!fs::exists(fs::symlink_status(path, ec))) return fail(error, ENOENT, path);
    fs::remove_all(path, ec);
    return ec ? fail(error, ec, path) : true;
}

std::optional<Value::Dictionary> FileManager::attributesOfItemAtPath(const fs::path& path, Error* error) const {
    struct stat st {};
    // Describes a link itself, not its target.
    if (::lstat(path.c_str(), &st) != 0) {
        fail(error, errno, path);
        return std::nullopt;
    }
    const char* type = S_ISREG(st.st_mode)   ? kFileTypeRegular
                       : S_ISDIR(st.st_mode) ? kFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? kFileTypeSymbolicLink
                                             : kFileTypeUnknown;
    const double modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return Value::Dictionary{{kFileSize, Value(int64_t(st.st_size))},
                             {kFileModificationDate, Value(Date::fromUnixSeconds(modified))},
                             {kFilePosixPermissions, Value(int64_t(st.st_mode & 07777))},
                             {kFileType, Value(type)}};
}

std::optional<Data> FileManager::contentsAtPath(const fs::path& path, Error* error) const {
    return readFile(path, error);
}

bool FileManager::createFileAtPath(const fs::path& path, const Data& contents, Error* error) const {
    return writeFileAtomically(path, contents, error);
}

}  // namespace mv

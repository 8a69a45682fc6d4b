/*
 * Checks a chosen path before a write and turns error numbers into the title and message of an
 * alert. saveRefusal runs its tests in order and hands the first that fails to saveFailure as an
 * error number, so a refusal beforehand and a failed write use the same words. The check reserves
 * nothing, so a write can still fail after it passes.
 */
#include "platform/ui/files/SaveTarget.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

// The longest file name the folder takes, in bytes.
size_t longestName(const fs::path& folder) {
    // pathconf answers -1 for an error as well as for no limit; 255 stands in for both.
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

}  // namespace

bool isWritableFolder(const fs::path& folder) {
    std::error_code ignored;
    // Making an entry in a folder takes search permission as well as write permission.
    return fs::is_directory(folder, ignored) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::optional<SaveRefusal> saveRefusal(const fs::path& target) {
    const fs::path folder = target.parent_path();
    const std::string name = target.filename().string();
    std::error_code ignored;
    // A path that ends in a slash, such as "/tmp/", has an empty filename and is refused here.
    if (name.empty() || name == "." || name == ".." || fs::is_directory(target, ignored)) return saveFailure(EISDIR, target);
    if (!fs::is_directory(folder, ignored)) return saveFailure(ENOENT, target);
    if (name.size() > longestName(folder)) return saveFailure(ENAMETOOLONG, target);
    // Comes after the ENOENT test, because isWritableFolder is false for a missing folder too and
    // would give the wrong reason.
    if (!isWritableFolder(folder)) return saveFailure(EACCES, target);
    return std::nullopt;
}

SaveRefusal saveFailure(int errnum, const fs::path& target) {
    const std::string folder = target.parent_path().string();
    const std::string name = target.filename().string();
    switch (errnum) {
    case EISDIR:
    case EBUSY:
    case ENOTEMPTY:
        return {"That Is a Folder", "\"" + name + "\" is the name of a folder, not of a file. Choose another name."};
    case ENAMETOOLONG:
        return {"The Name Is Too Long", "A file's name can have at most " + std::to_string(longestName(folder)) +
                                            " bytes; this one has " + std::to_string(name.size()) +
                                            ". Choose a shorter name."};
    case ENOENT:
    case ENOTDIR:
        return {"The Folder Is Missing", "The folder " + folder + " does not exist. Choose another folder."};
    case EACCES:
    case EPERM:
    case EROFS:
        return {"The Folder Cannot Be Written",
                "Nothing can be saved in the folder " + folder + ". Choose another folder."};
    case ENOSPC:
    case EDQUOT: {
        std::string message = "The disk is full: there is no room for \"" + name + "\" in the folder " + folder + ".";
        std::error_code ignored;
        if (fs::exists(target, ignored)) message += " The file of that name that was there is unchanged.";
        return {"The Disk Is Full", message};
    }
    default:
        return {"The File Was Not Saved",
                "\"" + name + "\" could not be written in the folder " + folder + ": " + std::strerror(errnum) + "."};
    }
}

}  // namespace mv

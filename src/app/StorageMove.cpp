/*
 * Carries a folder tree from one root to another, one entry at a time, keeping relative paths. The
 * public function walks the tree, clears the emptied folders, records in the defaults that the
 * move was made, and counts what is left. The walk hands each entry that is not a folder to the
 * durable copy and deletes the source only after that succeeds. A failure is logged and the walk
 * goes on with the next entry. Both roots, the defaults, the log and the checkpoints come from the
 * environment passed down through the calls.
 */
#include "app/StorageMove.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

std::string describe(const Error& error) {
    std::ostringstream out;
    out << error;
    return out.str();
}

// The result is false in every case, so a caller can fill the error and return in one statement;
// `error` must not be null.
bool failWith(Error* error, int errnum, const fs::path& path) {
    *error = posixError(errnum, path);
    return false;
}

// A rename is durable only once its folder is flushed too. This is best effort: a folder that
// cannot be opened is skipped silently.
void syncFolder(const fs::path& folder) {
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool copyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take less than it was given: if 4096 of 65536 bytes go out, the next call
        // starts at buffer + 4096 with 61440 left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Makes the copy of `from` at `to` (a regular file or a symbolic link) whole and durable
// before it carries its name; an existing `to` is left alone.
bool copyFileDurably(const fs::path& from, const fs::path& to, const StorageMoveEnvironment& env, Error* error) {
    struct stat st {};
    // lstat does not follow links, so even a dangling link at `to` counts as existing.
    if (::lstat(to.c_str(), &st) == 0) return failWith(error, EEXIST, to);
    if (::lstat(from.c_str(), &st) != 0) return failWith(error, errno, from);
    // The temporary file sits in the destination folder, so the rename stays on one file system.
    // "a.txt" gives ".a.txt.XXXXXX", whose X's mkostemp overwrites in place.
    std::string temp = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (ec) return failWith(error, ec.value(), from);
        // A unique name for the link: make a file, then put the link in its place.
        const int placeholder = ::mkostemp(temp.data(), O_CLOEXEC);
        if (placeholder < 0) return failWith(error, errno, to);
        ::close(placeholder);
        ::unlink(temp.c_str());
        if (::symlink(target.c_str(), temp.c_str()) != 0) return failWith(error, errno, to);
    } else if (S_ISREG(st.st_mode)) {
        const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) return failWith(error, errno, from);
        const int out = ::mkostemp(temp.data(), O_CLOEXEC);
        if (out < 0) {
            const int saved = errno;
            ::close(in);
            return failWith(error, saved, to);
        }
        // mkostemp creates the file for its owner only, so the source's mode is set explicitly.
        // The chain stops at its first failure, which leaves that step's errno to be saved before
        // the closes can change it.
        bool ok = ::fchmod(out, st.st_mode & 07777) == 0 && copyBytes(in, out) && ::fsync(out) == 0;
        int saved = errno;
        ::close(in);
        // close can report a late write error; it counts only if nothing failed earlier, so the
        // first cause is kept.
        if (::close(out) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            ::unlink(temp.c_str());
            return failWith(error, saved, from);
        }
    } else {
        return failWith(error, ENOTSUP, from);
    }
    if (env.checkpoint) env.checkpoint(StorageMoveStep::CopyWritten, temp);
    // Refuses a `to` that has appeared since the check at the top, and the temporary copy is then
    // removed.
    if (const int failed = moveWithoutReplacing(temp, to); failed != 0) {
        ::unlink(temp.c_str());
        return failWith(error, failed, to);
    }
    syncFolder(to.parent_path());
    return true;
}

void logf(const StorageMoveEnvironment& env, const char* what, const Error& error, const fs::path& path) {
    env.log("error { " + describe(error) + " } " + what + " at path: " + path.string());
}

// Depth first, a folder before its contents.
void moveTree(const fs::path& relative, const StorageMoveEnvironment& env) {
    FileManager& files = FileManager::defaultManager();
    auto names = files.contentsOfDirectoryAtPath(env.documents / relative);
    if (!names) return;
    for (const std::string& name : *names) {
        const fs::path entry = relative / name;
        const fs::path source = env.documents / entry, destination = env.applicationSupport / entry;
        Error error;
        struct stat st {};
        // A link to a folder is not a folder here: it is copied as a link and never walked into.
        // If lstat fails, the copy below meets the error and reports it.
        const bool isFolder = ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (isFolder) {
            if (!files.createDirectoryAtPath(destination, true, std::nullopt, &error))
                logf(env, "creating dir", error, destination);
            moveTree(entry, env);
            continue;
        }
        if (!copyFileDurably(source, destination, env, &error)) {
            logf(env, "copying file", error, destination);
            continue;
        }
        if (env.checkpoint) env.checkpoint(StorageMoveStep::CopyInPlace, destination);
        if (!files.removeItemAtPath(source, &error)) logf(env, "deleting file", error, source);
    }
}

// Removes the folders under `folder` that end up empty, deepest first; answers whether
// `folder` itself is empty afterwards.
bool removeEmptyFolders(const fs::path& folder, const StorageMoveEnvironment& env) {
    FileManager& files = FileManager::defaultManager();
    auto names = files.contentsOfDirectoryAtPath(folder);
    if (!names) return false;
    // Starts at all entries and drops by one per removed folder: a file and two emptied folders
    // give 3 - 2 = 1, so the folder is not empty.
    size_t left = names->size();
    for (const std::string& name : *names) {
        const fs::path entry = folder / name;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !removeEmptyFolders(entry, env)) continue;
        Error error;
        if (files.removeItemAtPath(entry, &error))
            --left;
        else
            logf(env, "deleting file", error, entry);
    }
    return left == 0;
}

size_t countFiles(const fs::path& folder) {
    size_t count = 0;
    std::error_code ec;
    // A folder that cannot be opened gives 0, and an error on the way ends the count with what was
    // found so far.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory(ec)) ++count;
    return count;
}

}  // namespace

StorageMoveEnvironment StorageMoveEnvironment::standard() {
    return {documentsDirectory(), applicationSupportDirectory(), &UserDefaults::standardUserDefaults(),
            [](std::string_view line) { logSystem(line); }, nullptr};
}

void copyDataToAppSupportIfNeeded(const StorageMoveEnvironment& env) {
    if (!env.defaults->boolForKey(kUsesAppSupportFolderForStorageKey)) {
        moveTree({}, env);
        // The result is ignored, so the Documents folder itself stays even when it is empty.
        removeEmptyFolders(env.documents, env);
        // Set after the walk, so a process that dies during it starts again at the next launch. A
        // file then present in both places is refused by the copy and stays in Documents.
        env.defaults->setBool(true, kUsesAppSupportFolderForStorageKey, ChangeBy::Program);
        env.defaults->synchronize();
    }
    if (const size_t left = countFiles(env.documents); left > 0)
        env.log("Documents still holds " + std::to_string(left) +
                " entries that were not moved to Application Support: " + env.documents.string());
}

}  // namespace mv

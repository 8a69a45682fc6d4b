#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/BoundedFlush.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

Error posixError(int errnum, const fs::path& path) {
    Error e(kPOSIXErrorDomain, errnum,
            {{kLocalizedDescriptionKey, Value(path.string() + ": " + std::strerror(errnum))},
             {kFilePathErrorKey, Value(path.string())}});
    return e;
}

namespace {

bool fail(Error* error, int errnum, const fs::path& path) {
    if (error != nullptr) *error = posixError(errnum, path);
    return false;
}

// Taken as the process starts (a static of this file is made before main runs).
const fs::file_time_type processStart = fs::file_time_type::clock::now();
constexpr auto kAbandonedAfter = std::chrono::minutes(10);

// The name the temporary files of writeFileAtomically have: "." NAME "." and six letters or digits.
bool isTemporaryName(const std::string& name) {
    if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.') return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

namespace {

int systemRenameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemLink(const char* from, const char* to) { return ::link(from, to); }

int systemExchange(const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE); }

FileMoveCall renameNoReplaceCall = systemRenameNoReplace;
FileMoveCall linkCall = systemLink;
FileMoveCall exchangeCall = systemExchange;

// The file system has not the call at all (or not for these files): another way is taken.
bool callRefused(int errnum) { return errnum == EINVAL || errnum == ENOSYS; }

// The new file at `temp` takes the place of `path`: 0, or the errno. With `after`, the two swap
// names in one step where the file system can, and the version replaced is judged under the
// temporary name; with nothing at the name to swap with, the new file takes it only while
// nothing is there, and a file come meanwhile is looked at again first.
int replace(const std::string& temp, const fs::path& path, const BeforeReplace& before, const AfterReplace& after) {
    for (int look = 0;; ++look) {
        if (before)
            if (const int failed = before()) return failed;
        if (!after) break;
        if (exchangeCall(temp.c_str(), path.c_str()) == 0) {
            const int judged = after(temp);
            if (judged == 0) {
                ::unlink(temp.c_str());
                return 0;
            }
            if (exchangeCall(temp.c_str(), path.c_str()) != 0) {
                // The new file stays in place: the version it replaced is left where it is.
                logSystemf("%s could not be put back in %s: %s; it stays there", temp.c_str(), path.c_str(),
                           std::strerror(errno));
                return 0;
            }
            return judged;
        }
        if (callRefused(errno)) break;
        if (errno != ENOENT) return errno;
        if (renameNoReplaceCall(temp.c_str(), path.c_str()) == 0) return 0;
        if (callRefused(errno)) break;
        if (errno != EEXIST || look >= 2) return errno;
    }
    return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

std::function<int(const fs::path&)>& writeFailure() {
    static std::function<int(const fs::path&)> failure;
    return failure;
}

}  // namespace

void setWriteFailureForTesting(std::function<int(const fs::path&)> failure) { writeFailure() = std::move(failure); }

bool writeFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, Error* error,
                         const BeforeReplace& beforeReplace, const AfterReplace& afterReplace) {
    if (writeFailure())
        if (const int failed = writeFailure()(path); failed != 0) return fail(error, failed, path);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // A disk that did not answer a flush still holds it: nothing more waits on it meanwhile.
    if (diskDoesNotAnswer(folder)) return fail(error, ETIMEDOUT, path);
    // The temporary name fits wherever the file's own name does, however long that is.
    std::string base = path.filename().string();
    base.resize(std::min<size_t>(base.size(), NAME_MAX - 8));
    std::string temp = (folder / ("." + base + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, errno, path);

    // A replaced file keeps its permissions; a new one is readable by others like any file.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // File systems without permissions (vfat, exFAT) refuse the change, and have none to keep.
    const bool modeKept = ::fchmod(fd, mode) == 0 || errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
    bool ok = modeKept && writeAll(fd, bytes);
    int saved = errno;
    if (ok) {
        // A flush given up on leaves the old file in place, as any failed write does.
        saved = flushFile(fd);
        ok = saved == 0;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        saved = replace(temp, path, beforeReplace, afterReplace);
        ok = saved == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(error, saved, path);
    }
    // Make the rename itself durable. The file is in place already: a flush of its folder given
    // up on does not undo that.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        flushFile(dir);
        ::close(dir);
    }
    return true;
}

bool writeFileAtomicallyIfChanged(const fs::path& path, std::span<const uint8_t> bytes, Error* error,
                                  const BeforeReplace& beforeReplace, const AfterReplace& afterReplace) {
    std::error_code ec;
    // Only a file of the same size is read to compare.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() && !ec)
        if (const auto held = readFile(path); held && std::equal(held->begin(), held->end(), bytes.begin(), bytes.end()))
            return true;
    return writeFileAtomically(path, bytes, error, beforeReplace, afterReplace);
}

size_t removeAbandonedAtomicWrites(const fs::path& folder) {
    static std::mutex lock;
    static std::set<fs::path> swept;
    std::lock_guard guard(lock);
    if (!swept.insert(folder.lexically_normal()).second) return 0;
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        std::error_code fileError;
        if (!isTemporaryName(file.filename().string()) || !it->is_regular_file(fileError)) continue;
        const auto modified = fs::last_write_time(file, fileError);
        // A write another process began before this one started may still be going on (its flush
        // on a slow disk): only one quiet for some minutes is taken for abandoned.
        const bool quiet = modified < processStart && modified < fs::file_time_type::clock::now() - kAbandonedAfter;
        if (!fileError && quiet && fs::remove(file, fileError)) ++removed;
    }
    return removed;
}

namespace {

// The longest file name the folder takes.
size_t nameLimit(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

// NAME + `tail` within `limit` bytes: the stem is shortened (at a character's start) so that the
// file's extension and the tail stay whole. Empty when not even one byte of stem fits.
std::string nameWithin(const std::string& name, const std::string& tail, size_t limit) {
    if (name.size() + tail.size() <= limit) return name + tail;
    std::string extension = fs::path(name).extension().string();
    if (extension.size() + tail.size() >= limit) extension.clear();
    if (tail.size() >= limit) return {};
    size_t cut = limit - tail.size() - extension.size();
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;  // no split characters
    if (cut == 0) return {};
    return name.substr(0, cut) + extension + tail;
}

}  // namespace

void setFileMoveCallsForTesting(FileMoveCall renameNoReplace, FileMoveCall link, FileMoveCall exchange) {
    renameNoReplaceCall = renameNoReplace != nullptr ? renameNoReplace : systemRenameNoReplace;
    linkCall = link != nullptr ? link : systemLink;
    exchangeCall = exchange != nullptr ? exchange : systemExchange;
}

namespace {

// Whether a failed link() says that the file system has no hard links at all, or none between
// these two names (EXDEV: a file mounted on its own, an overlay's folder): a copy stands in.
bool noHardLinks(int errnum) { return errnum == EPERM || errnum == ENOSYS || errnum == EOPNOTSUPP || errnum == EXDEV; }

// `from` copied to `to` only when nothing is there (O_EXCL), flushed, read back and compared, and
// only then the original removed (unless kept); on any failure the copy goes and the original stays.
int copyWithoutReplacing(const fs::path& from, const fs::path& to, bool keepOriginal = false) {
    Error readError;
    const auto bytes = readFile(from, &readError);
    if (!bytes) return int(readError.code);
    struct stat source {};
    const mode_t mode = ::stat(from.c_str(), &source) == 0 ? (source.st_mode & 07777) : 0644;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    bool ok = writeAll(fd, *bytes) && ::fsync(fd) == 0;
    int failed = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failed = errno;
    }
    if (ok) {
        const auto copied = readFile(to);
        if (!copied || *copied != *bytes) {
            ok = false;
            failed = EIO;
        }
    }
    if (ok && !keepOriginal && ::unlink(from.c_str()) != 0) {
        ok = false;
        failed = errno;
    }
    if (!ok) {
        ::unlink(to.c_str());
        return failed;
    }
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace

// Filesystems without the no-replace rename take a hard link and the removal of the old name,
// which keeps the same guarantee; those without hard links either (vfat, exFAT, some network
// mounts) an exclusive copy, checked before the original goes.
int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (renameNoReplaceCall(from.c_str(), to.c_str()) == 0) return 0;
    if (!callRefused(errno)) return errno;
    if (linkCall(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (const int failed = errno; !noHardLinks(failed)) return failed;
    return copyWithoutReplacing(from, to);
}

namespace {

int linkWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (linkCall(from.c_str(), to.c_str()) == 0) return 0;
    if (const int failed = errno; !noHardLinks(failed)) return failed;
    return copyWithoutReplacing(from, to, true);
}

// Takes `from` to the first free name of NAME.ENDING, NAME.ENDING-2, ... (NAME: `path`'s) by `take`.
FileSetAside takeAside(const fs::path& from, const fs::path& path, std::string_view ending,
                       int (*take)(const fs::path&, const fs::path&)) {
    // A copy set aside before is the user's data as much as this one: it is never replaced, and
    // this one takes the first free name of NAME.ENDING, NAME.ENDING-2, NAME.ENDING-3, ...
    const fs::path folder = path.parent_path();
    const size_t limit = nameLimit(folder);
    for (unsigned n = 1;; ++n) {
        const std::string name =
            nameWithin(path.filename().string(), std::string(ending) + (n > 1 ? "-" + std::to_string(n) : ""), limit);
        const fs::path aside = folder / name;
        const int failed = name.empty() ? ENAMETOOLONG : take(from, aside);
        if (failed == 0) return {aside, 0};
        if (failed != EEXIST) {
            logSystemf("%s could not be set aside as %s: %s; it stays as it is", from.c_str(), aside.c_str(),
                       std::strerror(failed));
            return {from, failed};
        }
    }
}

}  // namespace

FileSetAside setFileAside(const fs::path& path, std::string_view ending) {
    return takeAside(path, path, ending, moveWithoutReplacing);
}

FileSetAside setVersionAside(const fs::path& from, const fs::path& path, std::string_view ending) {
    return takeAside(from, path, ending, moveWithoutReplacing);
}

FileSetAside keepCopyAside(const fs::path& path, std::string_view ending) {
    return takeAside(path, path, ending, linkWithoutReplacing);
}

std::optional<Data> readFile(const fs::path& path, Error* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, errno, path);
        return std::nullopt;
    }
    Data data;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int saved = errno;
            ::close(fd);
            fail(error, saved, path);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

}  // namespace mv

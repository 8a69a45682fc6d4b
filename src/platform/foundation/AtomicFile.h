#pragma once
// Writing user data so that a failed or interrupted write leaves the old file intact: the bytes
// go to a temporary file in the same folder, are flushed to the disk, and the temporary file is
// then renamed over the old one.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// An error of the POSIX domain for `errnum`, naming the file.
Error posixError(int errnum, const std::filesystem::path& path);

// Called once the new bytes are on the disk, just before they replace the file: a store that
// judges what another program wrote there looks again at the last moment. 0 lets the write
// finish; an errno fails it, the old file left as it was.
using BeforeReplace = std::function<int()>;
// With it, the new file and the old one swap names in one step where the file system can
// (RENAME_EXCHANGE), and this is handed the version replaced, under the temporary name it took:
// one another program wrote after the last look lands there, rather than being lost unseen. 0
// once it is dealt with (whatever is left under the name then goes); an errno swaps the two
// back and fails the write. Elsewhere the file is replaced as without it.
using AfterReplace = std::function<int(const std::filesystem::path& replaced)>;
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, Error* error = nullptr,
                         const BeforeReplace& beforeReplace = {}, const AfterReplace& afterReplace = {});
// The same for a file that is saved whether or not it changed: when it already holds exactly these
// bytes it is left as it is, so nothing is written or flushed to the disk.
bool writeFileAtomicallyIfChanged(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                  Error* error = nullptr, const BeforeReplace& beforeReplace = {},
                                  const AfterReplace& afterReplace = {});
// Removes from `folder` the temporary files that writeFileAtomically leaves when its process is
// killed mid-write (".NAME.XXXXXX"), those older than this process and unchanged for ten minutes
// only, so that a write going on in another process keeps its file. Each store calls it as it opens its folder; a folder is
// swept once per process. Answers how many files went.
size_t removeAbandonedAtomicWrites(const std::filesystem::path& folder);
// The whole file, or nothing with an error.
std::optional<Data> readFile(const std::filesystem::path& path, Error* error = nullptr);
// Where setFileAside left a file: the name it took, or its own name and why it could not be moved.
struct FileSetAside {
    std::filesystem::path path;
    int error = 0;  // the errno; 0 when the file was moved
    bool moved() const { return error == 0; }
    bool operator==(const FileSetAside&) const = default;
};
// Moves a file the program does not take (unreadable, or left out) aside as PATH + `ending`, so
// that no later write overwrites it nor a later start reads it again. A file set aside before
// under that name stays: this one then goes to PATH + `ending` + "-2", "-3", ... the first free.
// A name past the folder's limit is shortened in its stem, keeping the file's extension, the
// ending and the number. When the file cannot be moved (logged) it stays as it is, and the caller
// must then write nothing under its name.
[[nodiscard]] FileSetAside setFileAside(const std::filesystem::path& path, std::string_view ending = ".damaged");
// The same for a version of `path` held under another name (`from`), set aside by the name of `path`.
[[nodiscard]] FileSetAside setVersionAside(const std::filesystem::path& from, const std::filesystem::path& path,
                                           std::string_view ending);
// Keeps a copy of the file as setFileAside names it, the file itself left in place: a hard link,
// or where there are none (or none between the two names) a checked exclusive copy. A version about to be replaced stays where it
// was should the replacing fail.
[[nodiscard]] FileSetAside keepCopyAside(const std::filesystem::path& path, std::string_view ending);
// Moves `from` to `to` unless something is there already, in one step: no check that another
// process could slip a file in after. Where the file system has neither the no-replace rename nor
// hard links, an exclusive copy, read back and compared, stands in, and the original is removed
// after it. Answers 0, or the errno (EEXIST when `to` is taken).
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// For tests: the disk failing a write as it would (ENOSPC, EROFS, EIO): writeFileAtomically fails
// with the errno `failure` answers for the path, before it has touched anything; 0, or an empty
// function, lets the writes through.
void setWriteFailureForTesting(std::function<int(const std::filesystem::path&)> failure);
// For tests: stand-ins for the calls the moves make, renameat2 with RENAME_NOREPLACE, link and
// renameat2 with RENAME_EXCHANGE (each answering 0, or -1 with errno set); null puts the system's
// own back.
using FileMoveCall = int (*)(const char* from, const char* to);
void setFileMoveCallsForTesting(FileMoveCall renameNoReplace, FileMoveCall link, FileMoveCall exchange = nullptr);

}  // namespace mv

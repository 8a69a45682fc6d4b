#pragma once
// The folders of the user's palettes under Application Support, and the guard on the file names
// that palette archives carry: archives come from other devices, and a name such as "../x" must
// never reach a path that is written or removed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Application Support joined with `name`, made (with intermediates) when nothing is there.
std::filesystem::path paletteFolder(std::string_view name);

// A name that stays inside the folder it is joined to: not empty, no '/', no NUL, not "." or "..".
bool isPlainFileName(std::string_view name);

// `folder` joined with `name`, or an empty path when `name` is not a plain file name.
std::filesystem::path fileInFolder(const std::filesystem::path& folder, std::string_view name);

// One version of a file as the disk holds it: another write (an atomic one gives a new file)
// makes another.
struct FileVersion {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0;  // nanoseconds
    bool operator==(const FileVersion&) const = default;
};
// Nothing when no file is there.
std::optional<FileVersion> fileVersion(const std::filesystem::path& path);

// Removes the file at `path` when it is a file (never a folder); errors are ignored.
void removeFileIgnoringErrors(const std::filesystem::path& path);

}  // namespace mv

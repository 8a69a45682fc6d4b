#pragma once
// The folders of the user's palettes under Application Support, and the guard on the file names
// that palette archives carry: archives come from other devices, and a name such as "../x" must
// never reach a path that is written or removed.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Application Support joined with `name`, made (with intermediates) when nothing is there.
std::filesystem::path paletteFolder(std::string_view name);

// A name that stays inside the folder it is joined to: not empty, no '/', no NUL, not "." or "..".
bool isPlainFileName(std::string_view name);

// `folder` joined with `name`, or an empty path when `name` is not a plain file name.
std::filesystem::path fileInFolder(const std::filesystem::path& folder, std::string_view name);

// Whether `name` is one the program gives the photos it keeps: a UUID's text and ".jpg". Only
// such files are ever removed for being named by no palette.
bool isProgramPhotoName(std::string_view name);

// Whether `folder` is the folder of that name in Application Support itself: neither it nor a
// folder between it and the data root is a symbolic link (one could lead out of the home).
bool isOwnPaletteFolder(const std::filesystem::path& folder);

// What the files of the palette folder name, as their archives store them: the decoded strings
// of each readable archive (binary lists keep some as UTF-16, XML ones escape "&"), and the bytes
// of the files that are no archive (a damaged one, say), searched for a name as either kind of
// list would hold it.
class PhotosNamed {
public:
    // Every file of `folder` read whole (set-aside, damaged and unlisted ones and the index too);
    // nothing, with why in `why`, when the folder could not be listed, a file could not be read,
    // or a damaged one might hold a name in a form not searched for: then no photo is known to be
    // unnamed.
    static std::optional<PhotosNamed> inFolder(const std::filesystem::path& folder, std::string* why);
    // For a program photo name (plain ASCII).
    bool names(const std::string& photo) const;

private:
    std::set<std::string> strings_;
    std::vector<std::string> undecoded_;
};

// Removes the file at `path` when it is a file (never a folder); errors are ignored.
void removeFileIgnoringErrors(const std::filesystem::path& path);

}  // namespace mv

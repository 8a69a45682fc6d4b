#pragma once
// Whether a chosen place can take a file, and why not, in the words of the person who chose it:
// a folder's name, a name longer than the folder allows, a folder that is missing or cannot be
// written, a full disk. The save panel refuses such a place before it asks anything; a writer
// says the same when its write fails.
#include <filesystem>
#include <optional>
#include <string>

namespace mv {

struct SaveRefusal {
    std::string title;    // an alert's title
    std::string message;  // what happened and what to do, in sentences
};

// A folder this process can make files in.
bool isWritableFolder(const std::filesystem::path& folder);

// Why nothing can be saved at `target`, before anything is written; nothing when it can be tried.
std::optional<SaveRefusal> saveRefusal(const std::filesystem::path& target);

// A failed write of `target`, by the error number it failed with.
SaveRefusal saveFailure(int errnum, const std::filesystem::path& target);

}  // namespace mv

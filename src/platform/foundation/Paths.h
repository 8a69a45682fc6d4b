#pragma once
// Where the application keeps its files. Everything the user owns lives under one data root:
// $MYVELTORA_HOME when set (tests always set it), else $XDG_DATA_HOME/myVELTORA, else
// ~/.local/share/myVELTORA. The bundle's resources are read from $MYVELTORA_RESOURCES when set,
// else from the "resources" folder beside the folder of the executable (build/bin/../resources).
// Nothing is ever looked for in the working folder: a program that cannot find its own folder has
// no resources (and opens no modules).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Sets, or with nothing removes, an environment variable under the lock the lookups below read
// the environment with: for moving the data root while other threads may look it up.
void setEnvironmentVariable(const char* name, const std::optional<std::string>& value);

// The data root; made on first use together with its three standard folders.
std::filesystem::path dataRootDirectory();
std::filesystem::path applicationSupportDirectory();  // <root>/Library/Application Support
std::filesystem::path documentsDirectory();           // <root>/Documents
std::filesystem::path cachesDirectory();              // <root>/Library/Caches
std::filesystem::path temporaryDirectory();           // <root>/tmp, for files of one operation
// The user-defaults property list: <root>/Library/Preferences/myVELTORA.plist.
std::filesystem::path userDefaultsFile();

// A user's text (a palette's name, a subject) as one plain file name: "/", "\\" and control
// characters dropped, at most 120 bytes cut on a character boundary, a leading "." made "_",
// `fallback` when nothing is left.
std::string fileNameFromText(std::string_view text, std::string_view fallback);

// A path in `folder` that no file has yet, for a file the user will find by its name:
// "base.ext", else "base 2.ext", "base 3.ext", ...
std::filesystem::path unusedFilePath(const std::filesystem::path& folder, std::string_view base,
                                     std::string_view extension);

// The absolute folder of the running program's file (links resolved), however it was started
// (also through the dynamic loader, or without /proc); empty when it cannot be found.
std::filesystem::path programDirectory();

// The bundle's resource folder (empty when it cannot be found), and a file in it ("" when it does
// not exist). `name` may hold
// sub-folders ("Decks/x"); `extension` is added with a dot when not empty.
std::filesystem::path resourceDirectory();
std::filesystem::path pathForResource(std::string_view name, std::string_view extension);

}  // namespace mv

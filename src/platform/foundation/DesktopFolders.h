#pragma once
// The desktop user's own folders, where files the user saves or must find again go (as opposed
// to the program's data root, where no desktop user looks).
#include <filesystem>

namespace mv {

// The XDG documents folder (XDG_DOCUMENTS_DIR of the user's folder list, else ~/Documents),
// made when it does not exist yet; the home folder when it cannot be made.
std::filesystem::path desktopDocumentsDirectory();

}  // namespace mv

#pragma once
// What the settings and calibration scenarios start from: a fresh data root, a display
// profile as the desktop program sends one, and a received CMYK set.
#include "platform/foundation/Value.h"

#include <filesystem>
#include <string>

namespace mv {

// Points the data root at a new empty folder, so that a scenario never touches the user's data.
std::filesystem::path useFreshDataRoot();
// Writes an sRGB display profile whose description is `description` to `path`.
bool writeDisplayProfile(const std::filesystem::path& path, const std::string& description);
// A CMYK set file holding one colour number.
Data cmykSetBytes();

}  // namespace mv

#pragma once
#include <filesystem>

namespace mv {

// `uiprobe scenario settings --out DIR`: the settings opened from the toolbar and worked with
// touches; 0 when every step showed what it should.
int runSettingsScenario(const std::filesystem::path& out);

}  // namespace mv

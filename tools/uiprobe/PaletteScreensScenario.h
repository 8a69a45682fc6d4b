#pragma once
#include <filesystem>

namespace mv {

// `uiprobe scenario palette-screens --out DIR`: a palette's details in the side pane, its rename,
// tags, voice-memo recorder and printed page, worked with touches; 0 when every step showed
// what it should.
int runPaletteScreensScenario(const std::filesystem::path& out);

}  // namespace mv

#pragma once
#include <filesystem>

namespace mv {

// Writes one picture per step into `out`; 0 when every step did what it should.
int runColourScreensScenario(const std::filesystem::path& out);

}  // namespace mv

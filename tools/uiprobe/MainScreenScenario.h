#pragma once
#include <filesystem>

namespace mv {

// Writes the pictures into `out`; 0 when every step did what it should.
int runMainScreenScenario(const std::filesystem::path& out);

}  // namespace mv

#pragma once
#include <filesystem>

namespace mv {

// Writes one picture per step into `out`; 0 when every step did what it should. Needs a widget
// application, which the web engine's view asks for.
int runFeaturedColourScenario(const std::filesystem::path& out);

}  // namespace mv

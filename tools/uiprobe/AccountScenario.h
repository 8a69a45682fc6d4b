#pragma once
#include <filesystem>

namespace mv {

// `uiprobe scenario account --out DIR`: the web account's screens opened from the settings and
// worked with touches against the web-account stand-in; 0 when every step showed what it should.
int runAccountScenario(const std::filesystem::path& out);

}  // namespace mv

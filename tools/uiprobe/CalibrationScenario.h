#pragma once
#include <filesystem>

namespace mv {

// `uiprobe scenario calibration --out DIR`: the desktop program's scripted calibration against
// the calibration screen; 0 when every step showed what it should.
int runCalibrationScenario(const std::filesystem::path& out);

}  // namespace mv

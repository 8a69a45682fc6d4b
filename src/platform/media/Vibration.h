#pragma once
// The vibrate alert. A desktop has no vibrator: each vibration is counted and logged instead,
// so that what the user would have felt can still be seen.
#include <cstddef>

namespace mv {

void playVibrateAlert();
// Vibrations since the process started (main thread).
size_t vibrationCount();

}  // namespace mv

/*
 * Counts each vibrate alert and logs it with the running total, moving nothing itself.
 */
#include "platform/media/Vibration.h"

#include "platform/foundation/Log.h"

namespace mv {

namespace {
size_t vibrations = 0;
}

void playVibrateAlert() {
    ++vibrations;
    logSystemf("vibrate (no vibrator here; %zu so far)", vibrations);
}

size_t vibrationCount() { return vibrations; }

}  // namespace mv

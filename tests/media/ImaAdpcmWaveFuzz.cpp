// Voice memos come from other devices inside palettes: any bytes give a sound or a reason, never
// a crash.
#include "platform/media/ImaAdpcm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    if (mv::isImaAdpcmWave(file)) (void)mv::decodeImaAdpcmWave(file);
    return 0;
}

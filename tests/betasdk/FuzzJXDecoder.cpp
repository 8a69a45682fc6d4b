// Feeds arbitrary bytes to the SDK's JSON decoder under every parse option (the first byte picks
// them), immutable and mutable.
#include <cstddef>
#include <cstdint>

#include "betasdk/TrialFrameJSONDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mv::betasdk;
    if (size == 0) return 0;
    TrialFrameJSONDecoder decoder(data[0] & JXParseOptionValidFlags);
    mv::Error error;
    decoder.objectWithUTF8String(data + 1, size - 1, &error);
    decoder.mutableObjectWithUTF8String(data + 1, size - 1, &error);
    return 0;
}

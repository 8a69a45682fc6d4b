// Feeds arbitrary bytes to the SDK's JSON decoder: the first byte picks the parse options (low
// four bits) and the serialize options. Whatever decodes must encode, and the encoding must decode
// strictly to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mv::betasdk;
    if (size == 0) return 0;
    TrialFrameJSONDecoder decoder(data[0] & JXParseOptionValidFlags);
    mv::Error error;
    const JXRef value = decoder.objectWithUTF8String(data + 1, size - 1, &error);
    decoder.mutableObjectWithUTF8String(data + 1, size - 1, &error);
    if (!value) return 0;

    const uint32_t serialize = ((data[0] & 0x10) ? JXSerializeOptionPretty : 0) |
                               ((data[0] & 0x20) ? JXSerializeOptionEscapeNonASCII : 0) |
                               ((data[0] & 0x40) ? JXSerializeOptionEscapeSlash : 0);
    const auto text = NSArray_TrialFrame_JSONCoderSerializing().JSONStringWithOptions(serialize, &error, value);
    if (!text) std::abort();
    TrialFrameJSONDecoder strict;
    const JXRef again = strict.objectWithUTF8String(reinterpret_cast<const uint8_t*>(text->data()), text->size());
    if (!again || !again->isEqual(*value)) std::abort();
    return 0;
}

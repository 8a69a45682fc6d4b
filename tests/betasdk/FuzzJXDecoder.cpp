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
    // Empty input too: it must be refused like any other text that is no JSON.
    static const uint8_t kNoText = 0;
    const uint8_t options = size > 0 ? data[0] : 0;
    const uint8_t* text = size > 1 ? data + 1 : &kNoText;
    const size_t length = size > 1 ? size - 1 : 0;
    TrialFrameJSONDecoder decoder(options & JXParseOptionValidFlags);
    mv::Error error;
    const JXRef value = decoder.objectWithUTF8String(text, length, &error);
    decoder.mutableObjectWithUTF8String(text, length, &error);
    if (!value) return 0;

    const uint32_t serialize = ((options & 0x10) ? JXSerializeOptionPretty : 0) |
                               ((options & 0x20) ? JXSerializeOptionEscapeNonASCII : 0) |
                               ((options & 0x40) ? JXSerializeOptionEscapeSlash : 0);
    const auto encoded = NSArray_TrialFrame_JSONCoderSerializing().JSONStringWithOptions(serialize, &error, value);
    if (!encoded) std::abort();
    TrialFrameJSONDecoder strict;
    const JXRef again = strict.objectWithUTF8String(reinterpret_cast<const uint8_t*>(encoded->data()), encoded->size());
    if (!again || !again->isEqual(*value)) std::abort();
    return 0;
}

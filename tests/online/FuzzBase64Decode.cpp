// Feeds the lenient Base64 decoder arbitrary text: it never crashes, never gives more than three
// bytes per four characters, and re-decodes its own encoding to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const mv::Data bytes = mv::dataWithBase64EncodedString(text);
    if (bytes.size() > size / 4 * 3 + 2) std::abort();
    if (mv::dataWithBase64EncodedString(mv::base64EncodingWithLineLength(bytes, 76)) != bytes) std::abort();
    return 0;
}

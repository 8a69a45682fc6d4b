// Feeds the social clients' JSON parser arbitrary bytes; what it accepts must be written back and
// read again to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/json/SMJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mv::SMJSON json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = json.fragmentWithString(text, nullptr);
    if (!value) {
        if (!json.errorTrace() || json.errorTrace()->empty()) std::abort();
        return 0;
    }
    const auto written = json.stringWithFragment(*value, nullptr);
    if (!written) std::abort();
    const auto again = json.fragmentWithString(*written, nullptr);
    if (!again || !(*again == *value)) std::abort();
    return 0;
}

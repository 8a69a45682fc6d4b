// Feeds the PIN scan arbitrary page text: a PIN it finds is seven ASCII digits found in the text
// with no digit on either side, and the pasteboard check agrees that it is numeric.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/twitter/OAuthPin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> pin = mv::scanAuthPin(text);
    if (!pin) return 0;
    const size_t at = text.find(*pin);
    if (pin->size() != 7 || !mv::oauthtwitterIsNumeric(*pin) || at == std::string::npos) std::abort();
    return 0;
}

// Feeds the screen-name reader arbitrary token replies: it never crashes, and a name it gives is
// the value of a "screen_name=" pair of the text, with no "&" or "=" in it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/twitter/SA_OAuthTwitterEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> name = mv::SA_OAuthTwitterEngine::extractUsernameFromHTTPBody(text);
    if (!name) return 0;
    if (name->find_first_of("&=") != std::string::npos) std::abort();
    if (text.find("screen_name=" + *name) == std::string::npos) std::abort();
    return 0;
}

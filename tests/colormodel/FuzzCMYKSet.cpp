// Offers arbitrary bytes as a received CMYK value set and looks colours up in whatever set is
// current afterwards.
#include <array>
#include <cstddef>
#include <cstdint>

#include "colormodel/cmyk/CMYKController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto controller = mv::CMYKController::sharedCMYKController();
    const bool stored = controller->addCMYKWithName("Fuzzed", mv::Data(data, data + size), true);
    std::array<int32_t, 4> cmyk{};
    for (const char* number : {"X", "HC 000-25-1", ""}) controller->getCMYK(cmyk, number);
    if (stored) controller->removeCMYK("Fuzzed");
    return 0;
}

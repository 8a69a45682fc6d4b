/*
 * Dotted version texts are compared number by number, and the fixed gates run that comparison on
 * the system version TFDeviceInfo reports. Each part is cut off the front of both texts in step.
 */
#include "betasdk/TFCompability.h"

#include <charconv>
#include <cstdint>

#include "betasdk/TFDeviceInfo.h"

namespace mv::betasdk {

namespace {

// The next dot-separated number of the text, 0 for a missing or non-numeric part.
uint64_t nextPart(std::string_view& text) {
    const size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    uint64_t value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

bool systemAtLeast(std::string_view minimum) {
    return TFCompability::isVersionAtLeast(TFDeviceInfo::systemVersion(), minimum);
}

}  // namespace

bool TFCompability::isVersionAtLeast(std::string_view version, std::string_view minimum) {
    while (!version.empty() || !minimum.empty()) {
        const uint64_t a = nextPart(version);
        const uint64_t b = nextPart(minimum);
        // The first differing part decides: "3.1.3" against "3.2" stops at 1 < 2 and is false,
        // whatever follows. "4" against "4.0" never differs, so the loop ends and the answer is
        // true.
        if (a != b) return a > b;
    }
    return true;
}

bool TFCompability::allowedToRun_3_0() { return systemAtLeast("3.0"); }
bool TFCompability::allowedToRun_3_1_3() { return systemAtLeast("3.1.3"); }
bool TFCompability::allowedToRun_3_2() { return systemAtLeast("3.2"); }
bool TFCompability::allowedToRun_4_0() { return systemAtLeast("4.0"); }

}  // namespace mv::betasdk

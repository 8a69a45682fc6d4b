/*
 * Finds the PIN in page text by measuring whole runs of digits.
 */
#include "online/twitter/OAuthPin.h"

namespace mv {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> scanAuthPin(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        // The run is measured to its end first, so in "12345678 1234567" the eight digits are
        // passed over and "1234567" is returned.
        if (i - start == 7) return std::string(text.substr(start, 7));
    }
    return std::nullopt;
}

bool oauthtwitterIsNumeric(std::string_view text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

}  // namespace mv

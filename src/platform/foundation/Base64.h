#pragma once
// Base64 text of bytes (standard alphabet, padded, no line breaks) and back.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace mv {

std::string base64EncodedString(std::span<const uint8_t> bytes);
// Nothing for text that is not Base64 (characters outside the alphabet, wrong padding).
std::optional<Data> dataFromBase64String(std::string_view text);
// The value (0-63) of one character of the standard alphabet; -1 for any other character. For the
// decoders that follow rules of their own (line breaks, partial quanta).
constexpr int base64AlphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace mv

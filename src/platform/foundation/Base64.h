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

}  // namespace mv

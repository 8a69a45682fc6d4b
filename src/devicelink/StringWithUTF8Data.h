#pragma once
// Texts from bytes received off the network (TXT-record values): only well-formed UTF-8 is a text.

#include <optional>
#include <string>

#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/Value.h"

namespace mv {

inline std::optional<std::string> stringWithUTF8Data(const Data& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

}  // namespace mv

#pragma once
// Readings that palette archives share: a text is a string value, anything else reads as none.
#include "platform/foundation/KeyedUnarchiver.h"

#include <optional>
#include <string>
#include <string_view>

namespace mv {

inline std::optional<std::string> decodeStringForKey(KeyedUnarchiver& coder, std::string_view key) {
    Value value = coder.decodeValueForKey(key);
    if (std::string* text = value.getString()) return std::move(*text);
    return std::nullopt;
}

// Makes the palette classes (and the older names they were archived under) decodable; called
// before anything unarchives a palette.
void registerPaletteCodingClasses();

}  // namespace mv

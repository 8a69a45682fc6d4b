#pragma once
// Readings that palette archives share: a text is a string value, anything else reads as none.
#include "platform/foundation/KeyedUnarchiver.h"

#include <optional>
#include <string>
#include <string_view>

namespace mv {

inline std::optional<std::string> decodeStringForKey(KeyedUnarchiver& coder, std::string_view key) {
    const Value value = coder.decodeValueForKey(key);
    if (const std::string* text = value.getString()) return *text;
    return std::nullopt;
}

// Makes the palette classes (and the older names they were archived under) decodable; called
// before anything unarchives a palette.
void registerPaletteCodingClasses();

}  // namespace mv

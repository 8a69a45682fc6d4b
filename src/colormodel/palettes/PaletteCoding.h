#pragma once
// Readings that palette archives share: a text is a string value, anything else reads as none.
#include "platform/foundation/KeyedUnarchiver.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// A palette's texts (its name, tags, memo, file names) are read at most this long, cut at a
// character's boundary, and a list of tags at most this many: a person types far less, and an
// archive from another device must not make the home or the window carry megabytes of a name.
inline constexpr size_t kMostPaletteTextBytes = 1024;
inline constexpr size_t kMostPaletteTags = 256;

// `text` cut to kMostPaletteTextBytes, never inside a UTF-8 sequence.
inline std::string boundedPaletteText(std::string text) {
    if (text.size() <= kMostPaletteTextBytes) return text;
    size_t end = kMostPaletteTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

inline std::optional<std::string> decodeStringForKey(KeyedUnarchiver& coder, std::string_view key) {
    Value value = coder.decodeValueForKey(key);
    if (std::string* text = value.getString()) return boundedPaletteText(std::move(*text));
    return std::nullopt;
}

// The strings of an array of texts, in order, each bounded; other elements are left out.
inline std::vector<std::string> decodeTextsForKey(KeyedUnarchiver& coder, std::string_view key) {
    std::vector<std::string> texts;
    Value stored = coder.decodeValueForKey(key);
    if (Value::Array* items = stored.getArray())
        for (Value& item : *items)
            if (std::string* text = item.getString(); text != nullptr && texts.size() < kMostPaletteTags)
                texts.push_back(boundedPaletteText(std::move(*text)));  // taken over: the archive paid for it once
    return texts;
}

// Makes the palette classes (and the older names they were archived under) decodable; called
// before anything unarchives a palette.
void registerPaletteCodingClasses();

}  // namespace mv

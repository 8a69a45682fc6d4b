#pragma once
// UTF-8 and UTF-16 text both ways, for code that keeps text in one form and reads or writes the
// other (device frames, swatch-exchange names). UTF-16 is in units of the machine's byte order.
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Forgiving: a lone surrogate becomes "?", a byte that starts no valid sequence U+FFFD.
std::string utf8FromUTF16(std::u16string_view units);
std::u16string utf16FromUTF8(std::string_view utf8);

// Strict: none when the text is not valid in its encoding.
std::optional<std::u16string> strictUTF16FromUTF8(std::string_view utf8);
std::optional<std::string> strictUTF8FromUTF16(std::u16string_view units);

}  // namespace mv

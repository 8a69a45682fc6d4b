// The one percent-encoding of the whole system: every module that encodes or decodes query,
// form or path values calls these two functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Copies ASCII letters, digits and - . _ ~; writes every other byte of the UTF-8 text as "%XX"
// with upper-case hexadecimal digits.
std::string URLEncodedString(std::string_view text);

// The same escaping with another set of punctuation copied as it is (letters and digits always
// are), for the services whose own escaping differs.
std::string percentEncodedKeeping(std::string_view text, std::string_view kept);

// Replaces every "%XX" escape (either case) by its byte; "+" stays "+". Absent when a "%" is not
// followed by two hexadecimal digits or when the result is not valid UTF-8.
std::optional<std::string> URLDecodedString(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUTF8(std::string_view bytes);

}  // namespace mv

#pragma once
// printf-style formatting into a std::string, for messages built from a format and arguments.

#include <cstdarg>
#include <string>
#include <string_view>

namespace mv {

std::string stringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string stringWithFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// "%.Nf" whatever the process locale: numbers written into files and messages others read keep
// their decimal point where the user's locale has a comma.
std::string decimalText(double value, int decimals);

// Text placed into XML or HTML as character data or a double-quoted attribute value: "&", "<",
// ">" and '"' become entities and control characters other than tab and line ends are dropped,
// so the user's or a peer's text cannot add markup.
std::string markupEscaped(std::string_view text);

// A peer's or a file's text as one line of at most `maxCharacters` characters for a message
// around it: line breaks and other control characters become spaces, and a longer text is cut
// at a character's boundary and ends in "…"; a byte that is no UTF-8 becomes "?".
std::string shortenedText(std::string_view text, size_t maxCharacters);

}  // namespace mv

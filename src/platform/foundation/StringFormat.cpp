/*
 * Formats numbers and messages into strings and makes foreign text fit for markup or a one-line
 * message. Variadic formatting hands its argument list on to the va_list form, which measures
 * first and writes second. The two text filters make one pass over their input and build a new
 * string; no state is kept between calls.
 */
#include "platform/foundation/StringFormat.h"

#include <charconv>
#include <cstdio>

namespace mv {

std::string stringWithFormatV(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args for
    // the writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    // The extra byte is the terminator, which lands on the string's own closing null. A negative
    // length, a formatting error, gives an empty string.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string stringWithFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = stringWithFormatV(format, args);
    va_end(args);
    return text;
}

std::string decimalText(double value, int decimals) {
    char text[400];
    // The largest double has 309 digits before the point; a result that does not fit the buffer
    // gives an empty string.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

std::string markupEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': case '\n': case '\r': out += ch; break;
        default:
            if (static_cast<unsigned char>(ch) >= 0x20) out += ch;
        }
    }
    return out;
}

std::string shortenedText(std::string_view text, size_t maxCharacters) {
    std::string out;
    size_t characters = 0, at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (at + length > text.size()) length = 1;
        // A lead byte without its continuation bytes counts as one character alone: "\xC3(" yields
        // "?" and then "(".
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) length = 1;
        if (characters == maxCharacters) {
            // Room for the ellipsis: the last character kept gives way to it.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
            if (!out.empty()) out.pop_back();
            return out + "\xE2\x80\xA6";
        }
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) out += ' ';
        else if (length == 1 && lead >= 0x80) out += '?';
        else out.append(text.substr(at, length));
        ++characters;
        at += length;
    }
    return out;
}

}  // namespace mv

/*
 * Percent-encodes bytes, decodes them again and checks that bytes are well-formed UTF-8. Encoding
 * works byte by byte with one loop for each set of kept punctuation. Decoding undoes the escapes
 * first and checks the whole result last, since one character may be spread over several escapes.
 */
#include "platform/foundation/URLEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mv {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string URLEncodedString(std::string_view text) { return percentEncodedKeeping(text, "-._~"); }

std::string percentEncodedKeeping(std::string_view text, std::string_view kept) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The worst case, where each byte becomes three.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Bytes from 0x80 up are escaped even if kept contains them, so a multi-byte character is
        // never left partly raw.
        if (alphanumeric || (c < 0x80 && kept.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> URLDecodedString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            // The plain run up to the next escape, in one piece.
            const size_t escape = std::min(text.find('%', i), text.size());
            out.append(text.substr(i, escape - i));
            // Stops one short because the loop adds one: in "ab%20" the escape is at 2, i becomes
            // 1 and the next pass starts at the "%".
            i = escape - 1;
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the slash.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

bool isValidUTF8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // Plain ASCII, eight bytes at a time: most text is.
        uint64_t word;
        while (bytes.size() - i >= sizeof word) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            // A set top bit in one of the eight bytes means non-ASCII; the code below then takes
            // single bytes until it is past it.
            if (word & 0x8080808080808080ull) break;
            i += sizeof word;
        }
        if (i == bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        // Only the second byte's range depends on the lead: after 0xE0 it starts at 0xA0, so E0 80
        // 80 is refused.
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, and this check keeps the reads
        // below within bounds.
        if (bytes.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char min = k == 1 ? low : 0x80, max = k == 1 ? high : 0xBF;
            if (next < min || next > max) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace mv

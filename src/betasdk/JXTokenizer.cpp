// The decoder's tokenizer: whitespace, comments and line breaks, one-byte tokens, literals,
// strings (with escapes and UTF-8 checks) and numbers.
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "betasdk/JXParseState.h"
#include "platform/foundation/StringFormat.h"

namespace mv::betasdk {

namespace {

// The length of the line break at index i, 0 when there is none.
size_t jx_parse_is_newline(const TrialFrameJXParseState* s, size_t i) {
    const uint8_t* in = s->stringBuffer;
    const size_t n = s->stringLength;
    if (in[i] == '\n') return 1;
    // A "\r\n" pair is one break of length 2, so a line is not counted twice; a "\r" alone, or as
    // the last byte, is a break of 1.
    if (in[i] == '\r') return (i + 1 < n && in[i + 1] == '\n') ? 2 : 1;
    if (s->option(JXParseOptionUnicodeLineBreaks)) {
        // The UTF-8 forms of U+0085, U+2028 and U+2029, each tested against the end of the input
        // before its later bytes are read.
        if (in[i] == 0xC2 && i + 1 < n && in[i + 1] == 0x85) return 2;
        if (in[i] == 0xE2 && i + 2 < n && in[i + 1] == 0x80 && (in[i + 2] == 0xA8 || in[i + 2] == 0xA9)) return 3;
    }
    return 0;
}

void newLine(TrialFrameJXParseState* s, size_t next) {
    s->position.atIndex = next;
    s->position.lineNumber++;
    s->position.lineStartIndex = next;
}

// Skips a comment starting at the current "/"; false when the "/" does not begin one.
bool skipComment(TrialFrameJXParseState* s) {
    const uint8_t* in = s->stringBuffer;
    const size_t n = s->stringLength;
    size_t i = s->atIndex();
    // Returning false leaves the position on the "/", which jx_parse_next_token then rejects as an
    // unexpected token.
    if (i + 1 >= n || (in[i + 1] != '/' && in[i + 1] != '*')) return false;
    const bool block = in[i + 1] == '*';
    i += 2;
    while (i < n) {
        if (block && in[i] == '*' && i + 1 < n && in[i + 1] == '/') {
            s->atIndex() = i + 2;
            return true;
        }
        if (const size_t br = jx_parse_is_newline(s, i)) {
            // Breaks inside a block comment still count, so line numbers in later errors stay
            // right. A line comment ends with its break already consumed.
            newLine(s, i + br);
            i += br;
            if (!block) return true;
            continue;
        }
        ++i;
    }
    s->atIndex() = n;  // an unterminated comment runs to the end of the input
    return true;
}

bool isHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t hexValue(uint8_t c) {
    if (c <= '9') return c - '0';
    // Setting bit 0x20 folds capitals onto small letters: 'B' (0x42) becomes 'b' and gives 11. The
    // caller must have checked isHex.
    return (c | 0x20) - 'a' + 10;
}

uint32_t hashBytes(uint32_t hash, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) hash = hash * 33 + bytes[i];
    return hash;
}

// Reads the four hex digits after "\u" at in[at..at+3]; false (error recorded) on a bad digit or
// the end of the input.
bool readUnicodeEscape(TrialFrameJXParseState* s, size_t at, uint32_t* unit) {
    uint32_t u = 0;
    for (size_t k = 0; k < 4; ++k) {
        // The end of the input returns false with no message of its own; jx_parse_string then
        // records "Invalid string."
        if (at + k >= s->stringLength) return false;
        const uint8_t c = s->stringBuffer[at + k];
        if (!isHex(c)) {
            jx_error(s, "Unexpected character found in \\u Unicode escape sequence.  Found '%c', expected [0-9a-fA-F].",
                     c);
            return false;
        }
        // For "00e9" u goes 0, 0, 0xE, 0xE9.
        u = (u << 4) | hexValue(c);
    }
    *unit = u;
    return true;
}

// The decoded-string writer: the token buffer, grown in steps of 1,024 bytes past the index.
class StringWriter {
public:
    explicit StringWriter(TrialFrameJXParseState* s) : s_(s) {}
    bool reserve() {
        // append keeps index_ within the buffer length, so this unsigned subtraction cannot wrap.
        // Asking for 1,024 bytes past the index keeps short appends from resizing every time.
        if (s_->tokenBuffer.length - index_ >= 16) return true;
        if (jx_managedBuffer_resize(&s_->tokenBuffer, uint64_t(index_) + 1024) != nullptr) return true;
        jx_error(s_, "Internal error: Unable to resize temporary buffer. %s line #%ld", __FILE__, long(__LINE__));
        return false;
    }
    bool append(const uint8_t* bytes, size_t length) {
        while (length > 0) {
            if (!reserve()) return false;
            // Copies what fits in the room reserve() left, then loops, so a run longer than the
            // buffer goes in pieces.
            const size_t n = std::min<size_t>(length, s_->tokenBuffer.length - index_);
            std::memcpy(s_->tokenBuffer.bytes + index_, bytes, n);
            index_ += n;
            bytes += n;
            length -= n;
        }
        return true;
    }
    bool appendCodePoint(uint32_t c) {
        uint8_t utf8[4];
        return append(utf8, size_t(jx_appendUTF8(c, utf8)));
    }
    size_t index() const { return index_; }

private:
    TrialFrameJXParseState* s_;
    size_t index_ = 0;
};

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes the escape whose backslash is at *p; moves *p past what it consumed.
bool decodeEscape(TrialFrameJXParseState* s, size_t* p, StringWriter& out) {
    const uint8_t* in = s->stringBuffer;
    const size_t n = s->stringLength;
    const bool replace = s->option(JXParseOptionReplaceBadUnicode);
    if (*p + 1 >= n) return false;
    uint8_t simple = 0;
    switch (in[*p + 1]) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default: jx_error(s, "Invalid escape sequence found in \"\" string."); return false;
    }
    if (simple != 0) {
        *p += 2;
        return out.append(&simple, 1);
    }

    uint32_t unit;
    if (!readUnicodeEscape(s, *p + 2, &unit)) return false;
    *p += 6;
    uint32_t codePoint = unit;
    bool bad = false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        bad = true;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (*p + 1 < n && in[*p] == '\\' && in[*p + 1] == 'u') {
            uint32_t low;
            if (!readUnicodeEscape(s, *p + 2, &low)) return false;
            *p += 6;
            if (low >= 0xDC00 && low <= 0xDFFF)
                codePoint = ((unit - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
            else
                bad = true;  // both escapes are consumed
        } else {
            if (!replace) {
                jx_error(s, "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape "
                            "sequence.");
                return false;
            }
            return out.appendCodePoint(kReplacementCharacter);
        }
    }
    if (bad || !jx_isLegalCodePoint(codePoint)) {
        if (!replace) {
            jx_error(s, "Illegal \\u Unicode escape sequence.");
            return false;
        }
        codePoint = kReplacementCharacter;
    }
    return out.appendCodePoint(codePoint);
}

// Decodes the rest of a string into the token buffer, from index p (the bytes from start to p
// were taken on the fast path). Sets *close to the index of the closing quote.
bool parseStringSlow(TrialFrameJXParseState* s, size_t start, size_t p, size_t* close) {
    const uint8_t* in = s->stringBuffer;
    const size_t n = s->stringLength;
    StringWriter out(s);
    // The output starts from index 0 of the shared token buffer, so the text of an earlier slow
    // string is overwritten; that token must be turned into an object first.
    if (!out.append(in + start, p - start)) return false;
    while (p < n) {
        const uint8_t c = in[p];
        if (c == '"') {
            *close = p;
            // Taken at the end because growing the buffer may move its bytes.
            s->token.value.ptr = s->tokenBuffer.bytes;
            s->token.value.length = out.index();
            return true;
        }
        if (c == '\\') {
            if (!decodeEscape(s, &p, out)) return false;
            continue;
        }
        if (c < 0x20) {
            jx_error(s, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
            return false;
        }
        if (c < 0x80) {
            if (!out.append(&c, 1)) return false;
            ++p;
            continue;
        }
        const uint8_t* next;
        uint32_t codePoint;
        const JXConversionResult r = ConvertSingleCodePointInUTF8(in + p, in + n, &next, &codePoint);
        if (r == JXConversionOK) {
            if (!out.append(in + p, size_t(next - (in + p)))) return false;
        } else if (r == JXSourceExhausted) {
            // Tested before the replace option, so a sequence cut off by the end of the input
            // fails even when bad text may be replaced.
            jx_error(s, "End of buffer reached while parsing UTF8 in \"\" string.");
            return false;
        } else if (s->option(JXParseOptionReplaceBadUnicode)) {
            if (!out.appendCodePoint(kReplacementCharacter)) return false;
        } else {
            jx_error(s, "Illegal UTF8 sequence found in \"\" string.");
            return false;
        }
        // next must lie past p for an illegal sequence too, or the loop would not move on after a
        // replacement.
        p = size_t(next - in);
    }
    return false;  // not closed before the end of the input
}

// The string token whose opening quote is at the current index; false (error recorded) on failure.
bool jx_parse_string(TrialFrameJXParseState* s, size_t* tokenEnd) {
    const uint8_t* in = s->stringBuffer;
    const size_t n = s->stringLength;
    const size_t start = s->atIndex() + 1;
    size_t p = start;
    size_t close = 0;
    bool closed = false;
    bool failed = false;
    // Fast path: bytes used in place until the first escape or sequence the reader does not accept.
    while (p < n) {
        const uint8_t c = in[p];
        if (c == '"') {
            s->token.value.ptr = in + start;
            s->token.value.length = p - start;
            close = p;
            closed = true;
            break;
        }
        if (c == '\\') break;
        if (c < 0x20) {
            jx_error(s, "Invalid character < 0x20 found in string: 0x%2.2x.", c);
            failed = true;
            break;
        }
        if (c < 0x80) {
            ++p;
            continue;
        }
        const uint8_t* next;
        uint32_t codePoint;
        // Malformed UTF-8 is left to parseStringSlow, which either replaces or reports it;
        // stopping here keeps that choice in one place.
        if (ConvertSingleCodePointInUTF8(in + p, in + n, &next, &codePoint) != JXConversionOK) break;
        p = size_t(next - in);
    }
    // p at n means the input ran out before a closing quote, and failed means the error is
    // recorded already; the slow path could change neither.
    if (!closed && !failed && p < n) closed = parseStringSlow(s, start, p, &close);
    if (!closed) {
        // jx_error keeps the first error, so this general message shows only when nothing more
        // exact was recorded.
        jx_error(s, "Invalid string.");
        return false;
    }
    s->token.value.type = JXValueTypeString;
    s->token.value.hash = hashBytes(JXHashInitialValue, s->token.value.ptr, s->token.value.length);
    *tokenEnd = close + 1;
    return true;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The common numbers read straight from the text: whole numbers of 64 bits and doubles of normal
// size (or zero). false for the rest, which the C library reads.
bool readNumberInPlace(const char* token, size_t length, bool isDouble, JXTokenValue& v) {
    const char* end = token + length;
    if (isDouble) {
        double value = 0;
        const auto [stop, error] = std::from_chars(token, end, value);
        // A subnormal result is refused so that strtod decides whether it counts as underflow;
        // zero itself is accepted, with its sign.
        if (error != std::errc() || stop != end || (value != 0 && std::fabs(value) < DBL_MIN)) return false;
        v.type = JXValueTypeDouble;
        v.number.doubleValue = value;
    } else if (token[0] == '-') {
        int64_t value = 0;
        const auto [stop, error] = std::from_chars(token, end, value);
        if (error != std::errc() || stop != end) return false;
        v.type = JXValueTypeLongLong;
        v.number.longLongValue = value;
    } else {
        // Without a minus sign the full unsigned range is open: 18446744073709551615 is read here,
        // while one more overflows and falls to strtoull for its error.
        uint64_t value = 0;
        const auto [stop, error] = std::from_chars(token, end, value);
        if (error != std::errc() || stop != end) return false;
        v.type = JXValueTypeUnsignedLongLong;
        v.number.unsignedLongLongValue = value;
    }
    return true;
}

bool readNumberByLibrary(TrialFrameJXParseState* s, const char* token, size_t length, bool isDouble,
                         JXTokenValue& v) {
    // The token is not zero-terminated in the input, and the strto functions need it to be.
    const std::string text(token, length);
    char* end = nullptr;
    // The C functions set errno on failure but do not clear it, so an old value would look like a
    // range error.
    errno = 0;
    if (isDouble) {
        v.type = JXValueTypeDouble;
        v.number.doubleValue = std::strtod(text.c_str(), &end);
        if (errno == ERANGE)
            jx_error(s, "The value '%s' could not be represented as a 'double' due to %s.", text.c_str(),
                     v.number.doubleValue == 0 ? "underflow" : "overflow");
    } else if (token[0] == '-') {
        v.type = JXValueTypeLongLong;
        v.number.longLongValue = std::strtoll(text.c_str(), &end, 10);
        if (errno == ERANGE)
            jx_error(s, "The value '%s' exceeded the minimum value that could be represented: %lld.", text.c_str(),
                     static_cast<long long>(v.number.longLongValue));
    } else {
        v.type = JXValueTypeUnsignedLongLong;
        v.number.unsignedLongLongValue = std::strtoull(text.c_str(), &end, 10);
        if (errno == ERANGE)
            jx_error(s, "The value '%s' exceeded the maximum value that could be represented: %llu.", text.c_str(),
                     static_cast<unsigned long long>(v.number.unsignedLongLongValue));
    }
    if (errno == 0 && end != text.c_str() + length)
        jx_error(s, "The conversion function did not consume all of the number tokens characters.");
    // Range errors and leftover characters both end here; the fuller message recorded above is the
    // one kept.
    if (errno != 0 || end != text.c_str() + length) {
        jx_error(s, "Invalid number.");
        return false;
    }
    return true;
}

// The number token at the current index; false (error recorded) on failure.
bool jx_parse_number(TrialFrameJXParseState* s, size_t* tokenEnd) {
    const uint8_t* in = s->stringBuffer;
    const size_t n = s->stringLength;
    const size_t start = s->atIndex();
    size_t p = start;
    bool isDouble = false;
    bool ok = true;
    // Requires at least one digit, which is what rejects "-", "1." and "1e+".
    auto digits = [&] {
        if (p >= n || !isDigit(in[p])) return false;
        while (p < n && isDigit(in[p])) ++p;
        return true;
    };
    if (in[p] == '-') ++p;
    // A leading 0 ends the whole part: "012" gives the token "0" here, and the next call starts at
    // "12".
    if (p < n && in[p] == '0')
        ++p;
    else
        ok = digits();
    if (ok && p < n && in[p] == '.') {
        ++p;
        isDouble = true;
        ok = digits();
    }
    if (ok && p < n && (in[p] == 'e' || in[p] == 'E')) {
        ++p;
        if (p < n && (in[p] == '+' || in[p] == '-')) ++p;
        // An exponent makes the number a double even when it is whole: 1e2 is 100.0.
        isDouble = true;
        ok = digits();
    }
    // The input ending inside a number leaves it incomplete.
    if (!ok || p >= n) {
        jx_error(s, "Invalid number.");
        return false;
    }
    const size_t length = p - start;
    // int64_t has no negative zero, so "-0" is read as a double to keep the sign.
    if (length == 2 && in[start] == '-' && in[start + 1] == '0') isDouble = true;

    JXTokenValue& v = s->token.value;
    if (!readNumberInPlace(reinterpret_cast<const char*>(in + start), length, isDouble, v)) {
        // Out of range or subnormal: the C library's reading, with its own errors.
        if (!readNumberByLibrary(s, reinterpret_cast<const char*>(in + start), length, isDouble, v)) return false;
    }

    uint8_t bytes[8];
    std::memcpy(bytes, &v.number, 8);
    // 0 and 0.0 are both eight zero bytes; the type in the seed gives them different hashes.
    uint32_t hash = JXHashInitialValue + v.type;
    if (v.type != JXValueTypeDouble) hash += uint32_t(v.number.unsignedLongLongValue);
    v.hash = hashBytes(hash, bytes, 8);
    // ptr points into the token's own value, so the cache can compare numbers as eight bytes. A
    // copy of the token would still point at this one, and the next token clears it.
    v.ptr = reinterpret_cast<const uint8_t*>(&v.number);
    v.length = 8;
    *tokenEnd = p;
    return true;
}

bool matchLiteral(TrialFrameJXParseState* s, const char* literal, size_t* tokenEnd) {
    // At index 0 the text "true" fails, as 0 + 4 is not below 4, while "true" followed by a
    // newline passes. The byte after the literal is not looked at, so "truex" fails one token
    // later.
    const size_t length = std::strlen(literal);
    const size_t i = s->atIndex();
    // The input must go on after the literal: a text cannot end inside its top-level value.
    if (i + length >= s->stringLength || std::memcmp(s->stringBuffer + i, literal, length) != 0) return false;
    *tokenEnd = i + length;
    return true;
}

}  // namespace

void jx_parse_skip_whitespace(TrialFrameJXParseState* s) {
    while (s->atIndex() < s->stringLength) {
        const size_t i = s->atIndex();
        const uint8_t c = s->stringBuffer[i];
        if (c == ' ' || c == '\t') {
            s->atIndex()++;
        } else if (const size_t br = jx_parse_is_newline(s, i)) {
            newLine(s, i + br);
        } else if (c == '/' && s->option(JXParseOptionAllowComments)) {
            if (!skipComment(s)) return;
        } else {
            return;
        }
    }
}

bool jx_parse_next_token(TrialFrameJXParseState* s) {
    // previous holds the position before the whitespace, thus where the last token ended.
    s->previous = s->position;
    jx_parse_skip_whitespace(s);
    JXParseToken& t = s->token;
    // The reset also puts cacheItem back to -1, so jx_keyHash cannot use the slot of the last
    // value.
    t = JXParseToken{};
    if (s->atIndex() >= s->stringLength) {
        jx_error(s, "%s", JXUnexpectedTokenMessage);
        return false;
    }
    const size_t start = s->atIndex();
    size_t end = start + 1;
    bool ok = true;
    switch (s->stringBuffer[start]) {
    case '"':
        t.type = JXTokenTypeString;
        ok = jx_parse_string(s, &end);
        break;
    case '-':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        t.type = JXTokenTypeNumber;
        ok = jx_parse_number(s, &end);
        break;
    case '{': t.type = JXTokenTypeObjectBegin; break;
    case '}': t.type = JXTokenTypeObjectEnd; break;
    case '[': t.type = JXTokenTypeArrayBegin; break;
    case ']': t.type = JXTokenTypeArrayEnd; break;
    case ':': t.type = JXTokenTypeSeparator; break;
    case ',': t.type = JXTokenTypeComma; break;
    case 't': t.type = JXTokenTypeTrue; ok = matchLiteral(s, "true", &end); break;
    case 'f': t.type = JXTokenTypeFalse; ok = matchLiteral(s, "false", &end); break;
    case 'n': t.type = JXTokenTypeNull; ok = matchLiteral(s, "null", &end); break;
    default: ok = false; break;
    }
    if (!ok) {
        // Strings and numbers have recorded their own error by now, which is kept; this one is for
        // stray bytes and misspelt literals.
        jx_error(s, "%s", JXUnexpectedTokenMessage);
        t.type = JXTokenTypeInvalid;
        return false;
    }
    t.tokenPtr = s->stringBuffer + start;
    t.tokenLength = end - start;
    // The index moves only on success, so an error inside a token reports the index of its first
    // byte.
    s->atIndex() = end;
    return true;
}

void jx_error(TrialFrameJXParseState* s, const char* format, ...) {
    // The first error wins, and later calls return before formatting. Callers rely on this to add
    // general messages after exact ones.
    if (s->hasError) return;
    va_list args;
    va_start(args, format);
    const std::string message = mv::stringWithFormatV(format, args);
    va_end(args);
    s->hasError = true;
    s->error = mv::Error(JXErrorDomain, -1,
                         {{mv::kLocalizedDescriptionKey, mv::Value(message)},
                          {JXAtIndexKey, mv::Value(static_cast<int64_t>(s->position.atIndex))},
                          {JXLineNumberKey, mv::Value(static_cast<int64_t>(s->position.lineNumber))}});
}

}  // namespace mv::betasdk

#include "online/json/SMJsonParser.h"

#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/foundation/URLEncoding.h"
#include "platform/foundation/StringFormat.h"

namespace mv {

namespace {

// The bytes that stop a plain run inside a string: the double quote, the backslash and the
// control bytes 1 to 31 (the end of the input stops it too).
const std::array<bool, 256>& stopSet() {
    static const std::array<bool, 256> set = [] {
        std::array<bool, 256> s{};
        s['"'] = s['\\'] = true;
        for (int i = 1; i < 0x20; ++i) s[size_t(i)] = true;
        return s;
    }();
    return set;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

using Entry = Value::Dictionary::value_type;

// Room on the stack of entries for the objects of a usual document, made once per parser: small
// enough to come from the allocator's per-thread cache, as a parser made per record is.
constexpr size_t kPendingEntries = 1000 / sizeof(Value::Dictionary::value_type);
// Up to this many entries an object's are put in key order on their way off the stack, with a
// sort of their positions: each entry then moves once and the dictionary finds them sorted.
constexpr size_t kOrderedRun = 32;

// Moves the entries from `base` up off the stack into one exactly-sized vector, in key order for
// a small object (a stable order: of a repeated key the later stays later), else as they came.
std::vector<Entry> takeEntries(std::vector<Entry>& stack, size_t base) {
    const size_t n = stack.size() - base;
    const auto first = stack.begin() + std::ptrdiff_t(base);
    if (n > kOrderedRun) return std::vector<Entry>(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
    std::array<uint8_t, kOrderedRun> order;
    for (size_t i = 0; i < n; ++i) {
        size_t j = i;
        const std::string_view key = first[std::ptrdiff_t(i)].first;
        for (; j > 0 && key < std::string_view(first[order[j - 1]].first); --j) order[j] = order[j - 1];
        order[j] = uint8_t(i);
    }
    std::vector<Entry> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) entries.push_back(std::move(first[order[i]]));
    return entries;
}

}  // namespace

std::optional<Value> SMJsonParser::objectWithString(std::optional<std::string_view> text) {
    auto o = fragmentWithString(text);
    if (!o) return std::nullopt;
    if (o->isArray() || o->isDictionary()) return o;
    addErrorWithCode(kSMJsonFragment, "Valid fragment, but not JSON");
    return std::nullopt;
}

std::optional<Value> SMJsonParser::fragmentWithString(std::optional<std::string_view> text) {
    clearErrorTrace();
    if (text) text = text->substr(0, text->find('\0'));
    if (!text || !isValidUTF8(*text)) {
        addErrorWithCode(kSMJsonNoInput, "Input was 'nil'");
        return std::nullopt;
    }
    depth_ = 0;
    c_ = text->data();
    end_ = c_ + text->size();
    // Room for the elements a text of this length usually holds, so that the stack of a large
    // document is not copied as it grows (its untouched room costs no memory).
    pending_.reserve(text->size() / kTextBytesPerElement);
    pendingEntries_.reserve(kPendingEntries);
    Value o;
    const bool scanned = scanValue(o);
    const bool atEnd = scanned && scanIsAtEnd();
    c_ = end_ = nullptr;
    if (!scanned) return std::nullopt;
    if (!atEnd) {
        addErrorWithCode(kSMJsonGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return o;
}

bool SMJsonParser::scanIsAtEnd() {
    skipWhitespace();
    return c_ == end_;
}

bool SMJsonParser::scanValue(Value& o) {
    skipWhitespace();
    const char ch = peek();
    if (ch == '\0') {
        addErrorWithCode(kSMJsonEndOfInput, "Unexpected end of string");
        return false;
    }
    ++c_;
    switch (ch) {
    case '{': return scanRestOfDictionary(o);
    case '[': return scanRestOfArray(o);
    case '"': {
        std::string s;
        if (!scanRestOfString(s)) return false;
        o = Value(std::move(s));
        return true;
    }
    case 'f': return scanRestOfFalse(o);
    case 't': return scanRestOfTrue(o);
    case 'n': return scanRestOfNull(o);
    case '-':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        --c_;
        return scanNumber(o);
    case '+':
        addErrorWithCode(kSMJsonNumberSyntax, "Leading + disallowed in number");
        return false;
    default:
        addErrorWithCode(kSMJsonParseError, "Unrecognised leading character");
        return false;
    }
}

bool SMJsonParser::scanLiteral(std::string_view rest, const char* error) {
    if (size_t(end_ - c_) >= rest.size() && std::memcmp(c_, rest.data(), rest.size()) == 0) {
        c_ += rest.size();
        return true;
    }
    addErrorWithCode(kSMJsonParseError, error);
    return false;
}

bool SMJsonParser::scanRestOfTrue(Value& o) {
    if (!scanLiteral("rue", "Expected 'true'")) return false;
    o = Value(true);
    return true;
}

bool SMJsonParser::scanRestOfFalse(Value& o) {
    if (!scanLiteral("alse", "Expected 'false'")) return false;
    o = Value(false);
    return true;
}

bool SMJsonParser::scanRestOfNull(Value& o) {
    if (!scanLiteral("ull", "Expected 'null'")) return false;
    o = Value();
    return true;
}

bool SMJsonParser::scanRestOfArray(Value& o) {
    if (!enterLevel()) return false;
    // Elements wait on the parser's stack, above those of the arrays around this one, and move
    // into an array of exactly their number at the end: no growing and copying of a large array.
    const size_t base = pending_.size();
    const auto drop = [&] { pending_.resize(base); };
    while (c_ < end_) {
        skipWhitespace();
        if (peek() == ']') {
            ++c_;
            leaveLevel();
            // A large array inside no other takes the stack itself, room and all: it is neither
            // allocated nor written a second time, which for a document's records meant pages
            // of its own faulted in and copied into.
            if (base == 0 && pending_.size() * sizeof(Value) >= kLargeArrayBytes) {
                o = Value(std::exchange(pending_, {}));
                return true;
            }
            Value::Array array;
            array.reserve(pending_.size() - base);
            for (auto element = pending_.begin() + std::ptrdiff_t(base); element != pending_.end(); ++element)
                array.push_back(std::move(*element));
            drop();
            o = Value(std::move(array));
            return true;
        }
        // Read in place, then moved onto the stack (which may grow while the value is read).
        Value element;
        if (!scanValue(element)) {
            drop();
            addErrorWithCode(kSMJsonParseError, "Expected value while parsing array");
            return false;
        }
        pending_.push_back(std::move(element));
        skipWhitespace();
        if (peek() == ',') {
            ++c_;
            skipWhitespace();
            if (peek() == ']') {
                drop();
                addErrorWithCode(kSMJsonTrailingComma, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
    drop();
    addErrorWithCode(kSMJsonEndOfInput, "End of input while parsing array");
    return false;
}

bool SMJsonParser::scanRestOfDictionary(Value& o) {
    if (!enterLevel()) return false;
    // Entries wait on their own stack, as array elements do, and the dictionary is built once at
    // the end: sorting them there stays cheap in whatever order the keys come.
    const size_t base = pendingEntries_.size();
    const auto drop = [&] { pendingEntries_.erase(pendingEntries_.begin() + std::ptrdiff_t(base), pendingEntries_.end()); };
    while (c_ < end_) {
        skipWhitespace();
        if (peek() == '}') {
            ++c_;
            leaveLevel();
            std::vector<Entry> entries = takeEntries(pendingEntries_, base);
            drop();
            // A repeated key's later value replaces the earlier.
            o = Value(Value::Dictionary::fromEntries(std::move(entries)));
            return true;
        }
        std::string key;
        if (peek() != '"') {
            drop();
            addErrorWithCode(kSMJsonParseError, "Object key string expected");
            return false;
        }
        ++c_;
        if (!scanRestOfString(key)) {
            drop();
            addErrorWithCode(kSMJsonParseError, "Object key string expected");
            return false;
        }
        skipWhitespace();
        if (peek() != ':') {
            drop();
            addErrorWithCode(kSMJsonParseError, "Expected ':' separating key and value");
            return false;
        }
        ++c_;
        // Read in place, then moved onto the stack (which may grow while the value is read).
        Value value;
        if (!scanValue(value)) {
            drop();
            addErrorWithCode(kSMJsonParseError, "Object value expected for key: " + key);
            return false;
        }
        pendingEntries_.emplace_back(std::move(key), std::move(value));
        skipWhitespace();
        if (peek() == ',') {
            ++c_;
            skipWhitespace();
            if (peek() == '}') {
                drop();
                addErrorWithCode(kSMJsonTrailingComma, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
    drop();
    addErrorWithCode(kSMJsonEndOfInput, "End of input while parsing object");
    return false;
}

bool SMJsonParser::scanRestOfString(std::string& o) {
    o.clear();
    const auto& stop = stopSet();
    do {
        // One plain run, appended in one piece.
        const char* run = c_;
        while (c_ < end_ && !stop[static_cast<unsigned char>(*c_)]) ++c_;
        o.append(run, size_t(c_ - run));
        if (c_ == end_) break;

        const char ch = *c_;
        if (ch == '"') {
            ++c_;
            return true;
        }
        if (ch == '\\') {
            ++c_;
            const char escape = peek();
            char32_t uc = 0;
            switch (escape) {
            case '\\': case '/': case '"': uc = char32_t(escape); break;
            case 'b': uc = '\b'; break;
            case 'f': uc = '\f'; break;
            case 'n': uc = '\n'; break;
            case 'r': uc = '\r'; break;
            case 't': uc = '\t'; break;
            case 'u':
                ++c_;
                if (!scanUnicodeChar(uc)) {
                    addErrorWithCode(kSMJsonUnicodeEscape, "Broken unicode character");
                    return false;
                }
                --c_;  // the step below moves past the escape's last digit
                break;
            default:
                addErrorWithCode(kSMJsonIllegalEscape,
                                 stringWithFormat("Illegal escape sequence '0x%x'", unsigned(static_cast<unsigned char>(escape))));
                return false;
            }
            appendUTF8(o, uc);
            ++c_;
        } else {
            addErrorWithCode(kSMJsonControlCharacter,
                             stringWithFormat("Unescaped control character '0x%x'", unsigned(static_cast<unsigned char>(ch))));
            return false;
        }
    } while (c_ < end_);
    addErrorWithCode(kSMJsonEndOfInput, "Unexpected EOF while parsing string");
    return false;
}

bool SMJsonParser::scanHexQuad(char16_t& x) {
    x = 0;
    for (int i = 0; i < 4; ++i) {
        const char ch = peek();
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) {
            addErrorWithCode(kSMJsonUnicodeEscape, "Missing hex digit in quad");
            return false;
        }
        ++c_;
        x = char16_t(x * 16 + d);
    }
    return true;
}

bool SMJsonParser::scanUnicodeChar(char32_t& x) {
    char16_t hi = 0, lo = 0;
    if (!scanHexQuad(hi)) {
        addErrorWithCode(kSMJsonUnicodeEscape, "Missing hex quad");
        return false;
    }
    if (hi >= 0xDC00 && hi <= 0xDFFF) {
        addErrorWithCode(kSMJsonUnicodeEscape, "Invalid high character in surrogate pair");
        return false;
    }
    if (hi >= 0xD800 && hi <= 0xDBFF) {
        const bool escaped = peek() == '\\' && c_ + 1 < end_ && c_[1] == 'u';
        if (escaped) c_ += 2;
        if (!escaped || !scanHexQuad(lo)) {
            addErrorWithCode(kSMJsonUnicodeEscape, "Missing low character in surrogate pair");
            return false;
        }
        if (lo < 0xDC00 || lo > 0xDFFF) {
            addErrorWithCode(kSMJsonUnicodeEscape, "Invalid low surrogate char");
            return false;
        }
        x = 0x10000 + (char32_t(hi - 0xD800) << 10) + char32_t(lo - 0xDC00);
        return true;
    }
    x = hi;
    return true;
}

bool SMJsonParser::scanNumber(Value& o) {
    const char* start = c_;
    if (peek() == '-') ++c_;
    if (peek() == '0') {
        ++c_;
        if (isDigit(peek())) {
            addErrorWithCode(kSMJsonNumberSyntax, "Leading 0 disallowed in number");
            return false;
        }
    } else if (!isDigit(peek())) {
        addErrorWithCode(kSMJsonNumberSyntax, "No digits after initial minus");
        return false;
    } else {
        while (isDigit(peek())) ++c_;
    }
    if (peek() == '.') {
        ++c_;
        if (!isDigit(peek())) {
            addErrorWithCode(kSMJsonNumberSyntax, "No digits after decimal point");
            return false;
        }
        while (isDigit(peek())) ++c_;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++c_;
        if (peek() == '-' || peek() == '+') ++c_;
        if (!isDigit(peek())) {
            addErrorWithCode(kSMJsonNumberSyntax, "No digits after exponent");
            return false;
        }
        while (isDigit(peek())) ++c_;
    }
    auto number = Decimal::fromString(std::string_view(start, size_t(c_ - start)));
    if (!number) {
        addErrorWithCode(kSMJsonNumberSyntax, "Failed creating decimal instance");
        return false;
    }
    o = Value(std::move(*number));
    return true;
}

}  // namespace mv

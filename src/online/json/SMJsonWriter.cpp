/*
 * Turns a Value tree into JSON text by recursive descent. stringWithObject checks the type at the
 * top and hands over to stringWithFragment, which resets the error trace and the depth;
 * appendValue then picks a writer by type, and the array and dictionary writers come back to it
 * for their contents. They all append to one string owned by the top call. A false from any level
 * stops the whole write and the partial text is dropped, while the causes stay in the error trace.
 */
#include "online/json/SMJsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/foundation/StringFormat.h"

namespace mv {

namespace {

// The next code point of UTF-8 text; a byte that starts no sequence stands for itself.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // The caller keeps i below s.size(). The lead byte gives the length, and its low bits begin
    // the code point: for C3 A9 the mask is 0x7F >> 2 = 0x1F, so 3 << 6 | 0x29 gives U+00E9.
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut short by the end of the text is taken one byte at a time, so nothing past the
    // end is read and i still advances.
    if (length == 1 || i + length > s.size()) {
        ++i;
        return b;
    }
    char32_t cp = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += length;
    return cp;
}

// Orders code points as their UTF-16 units order: characters above U+FFFF (surrogate pairs)
// come after U+D7FF and before U+E000.
uint32_t utf16Rank(char32_t cp) { return cp >= 0xE000 && cp <= 0xFFFF ? cp + 0x200000 : cp; }

// U+1F600 ranks as 0x1F600 but U+FF5E as 0x20FF5E, so the first sorts lower, just as its leading
// surrogate D83D is below FF5E.
bool utf16Less(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t x = utf16Rank(nextCodePoint(a, i)), y = utf16Rank(nextCodePoint(b, j));
        if (x != y) return x < y;
    }
    // When one text is the start of the other, the shorter comes first. Equal texts give false,
    // which the sort requires of its comparison.
    return i == a.size() && j < b.size();
}

const char* className(Value::Type type) {
    switch (type) {
    case Value::Type::Data: return "NSData";
    case Value::Type::Date: return "NSDate";
    case Value::Type::Uuid: return "NSUUID";
    default: return "NSObject";
    }
}

}  // namespace

std::optional<std::string> SMJsonWriter::stringWithObject(const Value& value) {
    if (value.isArray() || value.isDictionary()) return stringWithFragment(value);
    clearErrorTrace();
    addErrorWithCode(kSMJsonFragment, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> SMJsonWriter::stringWithFragment(const Value& value) {
    clearErrorTrace();
    // A failed write returns without leaveLevel, so the previous call may have left the depth
    // above zero.
    depth_ = 0;
    std::string json;
    json.reserve(128);
    if (!appendValue(value, json)) return std::nullopt;
    return json;
}

bool SMJsonWriter::appendValue(const Value& value, std::string& json) {
    switch (value.type()) {
    case Value::Type::Dictionary: return appendDictionary(*value.getDictionary(), json);
    case Value::Type::Array: return appendArray(*value.getArray(), json);
    case Value::Type::String: appendString(*value.getString(), json); return true;
    case Value::Type::Bool: json += *value.getBool() ? "true" : "false"; return true;
    case Value::Type::Integer: json += std::to_string(*value.getInteger()); return true;
    case Value::Type::Decimal: json += value.getDecimal()->string(); return true;
    case Value::Type::Real: {
        const double d = *value.getReal();
        char text[32];
        // The shortest text that reads back as the same double, at most 24 characters and without
        // a closing NUL; 1.0 becomes "1". It is made before the finite test so that the error
        // message can name the value, such as "inf".
        const auto end = std::to_chars(text, text + sizeof text, d).ptr;
        // JSON has no text for infinities and NaN: refused rather than written as invalid JSON.
        if (!std::isfinite(d)) {
            addErrorWithCode(kSMJsonUnsupportedType,
                             "JSON serialisation not supported for " + std::string(text, size_t(end - text)));
            return false;
        }
        json.append(text, size_t(end - text));
        return true;
    }
    case Value::Type::Null: json += "null"; return true;
    default:
        addErrorWithCode(kSMJsonUnsupportedType,
                         stringWithFormat("JSON serialisation not supported for %s", className(value.type())));
        return false;
    }
}

bool SMJsonWriter::appendArray(const Value::Array& array, std::string& json) {
    if (!enterLevel()) return false;
    json += '[';
    bool addComma = false;
    for (const Value& element : array) {
        if (addComma) json += ',';
        addComma = true;
        if (humanReadable_) indent(json);
        if (!appendValue(element, json)) return false;
    }
    // The level is left before the indent, so the closing bracket lines up with the line that
    // opened the array. An empty array stays "[]".
    leaveLevel();
    if (humanReadable_ && !array.empty()) indent(json);
    json += ']';
    return true;
}

bool SMJsonWriter::appendDictionary(const Value::Dictionary& dictionary, std::string& json) {
    if (!enterLevel()) return false;
    json += '{';
    const char* colon = humanReadable_ ? " : " : ":";
    // Sorting pointers leaves the dictionary untouched and copies no entries.
    std::vector<const Value::Dictionary::value_type*> members;
    members.reserve(dictionary.size());
    for (const auto& member : dictionary) members.push_back(&member);
    if (sortKeys_)
        std::stable_sort(members.begin(), members.end(),
                         [](const auto* a, const auto* b) { return utf16Less(a->first, b->first); });
    bool addComma = false;
    for (const auto* member : members) {
        if (addComma) json += ',';
        addComma = true;
        if (humanReadable_) indent(json);
        appendString(member->first, json);
        json += colon;
        if (!appendValue(member->second, json)) {
            // Each enclosing key adds its own entry as the failure unwinds: for a date under "b"
            // inside "a", the trace gets the type error, then "b", then "a".
            addErrorWithCode(kSMJsonUnsupportedType, "Unsupported value for key " + member->first + " in object");
            return false;
        }
    }
    leaveLevel();
    if (humanReadable_ && !dictionary.empty()) indent(json);
    json += '}';
    return true;
}

void SMJsonWriter::appendString(std::string_view string, std::string& json) const {
    json += '"';
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters. They are written unchanged, so UTF-8 text stays UTF-8.
    const bool plain = std::none_of(string.begin(), string.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    });
    if (plain) {
        json += string;
    } else {
        for (const char c : string) {
            switch (c) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\t': json += "\\t"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) json += stringWithFormat("\\u%04x", unsigned(c));
                else json += c;
            }
        }
    }
    json += '"';
}

void SMJsonWriter::indent(std::string& json) const {
    json += '\n';
    json.append(size_t(depth_) * 2, ' ');
}

}  // namespace mv

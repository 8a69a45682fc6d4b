/*
 * Implements the conversions, comparison, container access and text form of Value, together with
 * the clock and text forms of Date and Uuid. Value methods switch on type(), which is the index of
 * the variant, so the enum and the variant's alternatives must keep the same order; the matching
 * case is what makes it valid to dereference a getter's pointer. The lenient readings answer a
 * mismatch with the caller's fallback, while array() and dictionary() throw. Comparison and
 * describe() work down through nested containers.
 */
#include "platform/foundation/Value.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <random>
#include <type_traits>

#include "platform/foundation/Exception.h"

namespace mv {

// Values fill arrays and dictionaries by the million: a larger one costs memory everywhere.
static_assert(sizeof(Value) == 40);
// A vector that grows moves its elements only if moving cannot throw; otherwise it would copy
// every nested array and string.
static_assert(std::is_nothrow_move_constructible_v<Value> && std::is_nothrow_move_assignable_v<Value>);

Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

std::string Date::description() const {
    // Rounds down rather than towards zero, which matters before 1970: -0.5 becomes -1 and prints
    // 23:59:59, not 00:00:00 of the next day.
    const double seconds = std::floor(unixSeconds());
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    // Breaks the time down in UTC into a local struct, which is why the "+0000" in the format can
    // be fixed text and threads share no buffer.
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

Uuid Uuid::generate() {
    // One generator per thread, seeded at the thread's first call, so no lock is needed.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    Uuid u;
    for (size_t i = 0; i < 16; i += 8) {
        const uint64_t r = rng();
        // Spreads each 64-bit number over eight bytes, lowest byte first; two numbers fill the 16
        // bytes.
        for (size_t j = 0; j < 8; ++j) u.bytes[i + j] = uint8_t(r >> (8 * j));
    }
    // Keeps the random low half of the byte: 0xAB becomes 0x4B.
    u.bytes[6] = uint8_t((u.bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits: 0xFF becomes 0xBF.
    u.bytes[8] = uint8_t((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    // The exact length bounds everything below: 36 characters less 4 hyphens are 32 digits, so
    // reading in pairs stays inside the text and fills exactly 16 bytes.
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
        // Both characters must be hex digits. For "4G" the parse succeeds but stops after the 4,
        // which only the end check notices. Lower-case digits are accepted too.
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        u.bytes[byte++] = uint8_t(v);
        i += 2;
    }
    return u;
}

std::string Uuid::string() const {
    // 32 digits, 4 hyphens and the closing null.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return out;
}

// The pointer leads into storage_ itself, so it no longer holds once the value is given another
// type or destroyed.
const Value::Array* Value::getArray() const { return std::get_if<Array>(&storage_); }

const Value::Dictionary* Value::getDictionary() const { return std::get_if<Dictionary>(&storage_); }

Value::Array* Value::getArray() { return std::get_if<Array>(&storage_); }

Value::Dictionary* Value::getDictionary() { return std::get_if<Dictionary>(&storage_); }

// The fallback covers empty text and types without a truth value. Other text always decides for
// itself: "no" is false even when the fallback is true.
bool Value::toBool(bool fallback) const {
    switch (type()) {
    case Type::Bool: return *getBool();
    case Type::Integer: return *getInteger() != 0;
    case Type::Real: return *getReal() != 0;
    case Type::Decimal: return !getDecimal()->isZero();
    case Type::String: {
        // As the platform reads a boolean from text: "YES"/"true" or a non-zero leading number.
        const std::string& s = *getString();
        if (s.empty()) return fallback;
        const char c = s[0];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        // Reads a leading whole number, so "12 items" is true, while "0.5" stops at the 0 and is
        // false.
        return std::atoi(s.c_str()) != 0;
    }
    default: return fallback;
    }
}

int64_t Value::toInteger(int64_t fallback) const {
    switch (type()) {
    case Type::Bool: return *getBool() ? 1 : 0;
    case Type::Integer: return *getInteger();
    case Type::Real: {
        const double d = *getReal();
        // NaN fails both range tests below, and converting it to an integer is undefined, so it
        // has to leave first.
        if (std::isnan(d)) return fallback;
        // The constant is 2^63, one more than INT64_MAX. Values at or past either limit are
        // clamped because the cast is undefined out of range; within it the fraction is dropped,
        // so -2.7 gives -2.
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return int64_t(d);
    }
    case Type::Decimal: return getDecimal()->integerValue();
    case Type::String: {
        const std::string& s = *getString();
        int64_t v = 0;
        size_t start = s.find_first_not_of(" \t");
        if (start == std::string::npos) return fallback;
        // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
        if (s[start] == '+') ++start;
        const auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
        (void)end;
        // Text after the number is ignored: "12.9" gives 12. Text without a number and a number
        // too large for 64 bits both give the fallback.
        return ec == std::errc() ? v : fallback;
    }
    default: return fallback;
    }
}

double Value::toReal(double fallback) const {
    switch (type()) {
    case Type::Bool: return *getBool() ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded to the nearest double.
    case Type::Integer: return double(*getInteger());
    case Type::Real: return *getReal();
    case Type::Decimal: return getDecimal()->doubleValue();
    case Type::String: {
        const std::string& s = *getString();
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // strtod leaves end at the start when it reads no number. "3.5kg" gives 3.5 and "kg" the
        // fallback.
        return end == s.c_str() ? fallback : v;
    }
    default: return fallback;
    }
}

std::string Value::toString(std::string_view fallback) const {
    switch (type()) {
    case Type::String: return *getString();
    case Type::Bool: return *getBool() ? "1" : "0";
    case Type::Integer: return std::to_string(*getInteger());
    case Type::Real: {
        char buf[32];
        // 17 significant digits bring back the same double when read again, at the price of 0.1
        // printing as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *getReal());
        return buf;
    }
    case Type::Uuid: return getUuid()->string();
    case Type::Decimal: return getDecimal()->string();
    default: return std::string(fallback);
    }
}

namespace {
// One shared null that outlives its callers, so the subscripts can return a reference on a miss
// and lookups can be chained: v["a"]["b"] is null when "a" is absent.
const Value& nullValue() {
    static const Value null;
    return null;
}
}  // namespace

const Value& Value::operator[](std::string_view key) const {
    if (const Dictionary* d = getDictionary()) {
        const auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    return nullValue();
}

const Value& Value::operator[](size_t index) const {
    if (const Array* a = getArray(); a && index < a->size()) return (*a)[index];
    return nullValue();
}

// Tells a key that holds null from an absent one, which the subscript cannot.
bool Value::contains(std::string_view key) const {
    const Dictionary* d = getDictionary();
    return d && d->find(key) != d->end();
}

size_t Value::size() const {
    switch (type()) {
    case Type::Array: return getArray()->size();
    case Type::Dictionary: return getDictionary()->size();
    case Type::String: return getString()->size();
    case Type::Data: return getData()->size();
    default: return 0;
    }
}

Value::Array& Value::array() {
    // Lets append() and set() start from a default Value: appending 1 to a null gives an array of
    // one element.
    if (isNull()) storage_ = Array{};
    if (Array* a = getArray()) return *a;
    throw Exception(kInvalidArgumentException, "value is not an array");
}

Value::Dictionary& Value::dictionary() {
    if (isNull()) storage_ = Dictionary{};
    if (Dictionary* d = getDictionary()) return *d;
    throw Exception(kInvalidArgumentException, "value is not a dictionary");
}

// Bool does not count as a number here, so true differs from integer 1, while integer 1 equals
// real 1.0.
bool Value::operator==(const Value& other) const {
    // Numbers compare by value whatever their storage, as the platform's numbers do.
    if (isNumber() && other.isNumber() && type() != other.type()) return toReal() == other.toReal();
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return *getBool() == *other.getBool();
    case Type::Integer: return *getInteger() == *other.getInteger();
    // NaN is unequal to itself, so UserDefaults::setObject() takes storing it again as a change.
    case Type::Real: return *getReal() == *other.getReal();
    case Type::String: return *getString() == *other.getString();
    case Type::Data: return *getData() == *other.getData();
    case Type::Date: return *getDate() == *other.getDate();
    case Type::Array: return *getArray() == *other.getArray();
    case Type::Dictionary: return *getDictionary() == *other.getDictionary();
    case Type::Uuid: return *getUuid() == *other.getUuid();
    case Type::Decimal: return *getDecimal() == *other.getDecimal();
    }
    return false;
}

namespace {
void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // pass as below 0x20 and be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                // Always three octal digits, so a digit that follows in the text cannot be read as
                // part of the escape: 0x1B becomes \033.
                std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}
}  // namespace

// Appends to one string through the whole recursion. The opening bracket gets no padding because
// the caller has already indented the line or written the key before it.
void Value::describe(std::string& out, int indent) const {
    const std::string pad(size_t(indent) * 4, ' ');
    // Entries stand one level deeper than the closing bracket: at indent 1 they get 8 spaces and
    // the bracket gets 4.
    const std::string inner(size_t(indent + 1) * 4, ' ');
    switch (type()) {
    case Type::Null: out += "<null>"; break;
    case Type::Bool: out += *getBool() ? "true" : "false"; break;
    case Type::Integer:
    case Type::Real:
    case Type::Decimal: out += toString(); break;
    case Type::String: appendQuoted(out, *getString()); break;
    case Type::Data: {
        out += '<';
        static const char* hex = "0123456789abcdef";
        const Data& d = *getData();
        for (size_t i = 0; i < d.size(); ++i) {
            // Groups the bytes by four: the bytes 1 to 5 print as <01020304 05>.
            if (i && i % 4 == 0) out += ' ';
            out += hex[d[i] >> 4];
            out += hex[d[i] & 15];
        }
        out += '>';
        break;
    }
    case Type::Date: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "@date(%.3f)", getDate()->secondsSinceReferenceDate);
        out += buf;
        break;
    }
    case Type::Uuid: out += getUuid()->string(); break;
    case Type::Array: {
        out += "(\n";
        const Array& a = *getArray();
        for (size_t i = 0; i < a.size(); ++i) {
            out += inner;
            a[i].describe(out, indent + 1);
            // Commas only separate array elements, whereas each dictionary entry below ends with a
            // semicolon, the last one included.
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += pad + ")";
        break;
    }
    case Type::Dictionary: {
        out += "{\n";
        for (const auto& [key, value] : *getDictionary()) {
            out += inner;
            appendQuoted(out, key);
            out += " = ";
            value.describe(out, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    }
    }
}

std::string Value::debugDescription() const {
    std::string out;
    describe(out, 0);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << value.debugDescription(); }

}  // namespace mv

/*
 * Gives the SDK's shared value objects their hashes, equality and text forms, and converts them to
 * and from mv::Value. Each isEqual here compares kind() before it casts, so the casts hold as long
 * as no two classes report the same kind. A number reads one member of its union, chosen by its
 * type code, and compares by value across codes, so its hash has to be taken from the value as
 * well. jx_objectFromValue goes the other way, walking a foundation value from the top and
 * building an object for every node.
 */
#include "betasdk/JXObject.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

uint32_t jx_stringHash(const uint8_t* bytes, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

const JXRef& JXString::empty() {
    static const JXRef instance = std::make_shared<JXString>(std::string());
    return instance;
}

uint32_t JXString::hash() const {
    return jx_stringHash(reinterpret_cast<const uint8_t*>(utf8_.data()), utf8_.size());
}

bool JXString::isEqual(const JXObject& other) const {
    return other.kind() == JXKind::String && static_cast<const JXString&>(other).utf8_ == utf8_;
}

const JXRef& JXNumber::yes() {
    static const JXRef instance = std::make_shared<JXNumber>("c", int64_t{1});
    return instance;
}

const JXRef& JXNumber::no() {
    static const JXRef instance = std::make_shared<JXNumber>("c", int64_t{0});
    return instance;
}

// A number keeps the returned pointer for life, so it must stay valid. The letter table is not
// changed once built, and inserting into a std::set does not move its elements; nothing erases
// from it.
const std::string* JXNumber::internedType(std::string_view type) {
    static const std::array<std::string, 128> letters = [] {
        std::array<std::string, 128> all;
        for (size_t c = 0; c < all.size(); ++c) all[c] = std::string(1, char(c));
        return all;
    }();
    // The unsigned cast keeps a byte of 128 or more from indexing below the table; such a type
    // goes to the set.
    if (type.size() == 1 && static_cast<unsigned char>(type[0]) < letters.size())
        return &letters[static_cast<unsigned char>(type[0])];
    static std::mutex mutex;
    static std::set<std::string, std::less<>> others;
    std::lock_guard lock(mutex);
    return &*others.emplace(type).first;
}

bool JXNumber::isUnsigned() const {
    switch (typeCode()) {
    case 'C': case 'S': case 'I': case 'L': case 'Q': case 'B': return true;
    default: return false;
    }
}

int64_t JXNumber::longLongValue() const {
    if (isFloatingPoint()) {
        // Out-of-range doubles saturate instead of the undefined conversion.
        if (!(d_ == d_)) return 0;
        // The literal rounds to 2^63 as a double, the first value int64_t cannot hold, so >= is
        // the exact bound.
        if (d_ >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (d_ <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d_);
    }
    // The integer members share their bits, so a "Q" above INT64_MAX comes out negative: 2^64 - 1
    // gives -1.
    return i_;
}

uint64_t JXNumber::unsignedLongLongValue() const {
    if (isFloatingPoint()) {
        // NaN fails both d_ > 0 and d_ <= -1 and gives 0, as does -0.5. -1.0 goes through the
        // signed value and wraps to 2^64 - 1.
        if (!(d_ > 0)) return d_ <= -1 ? static_cast<uint64_t>(longLongValue()) : 0;
        if (d_ >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(d_);
    }
    return u_;
}

std::string JXNumber::stringValue() const {
    char text[40];
    if (isFloatingPoint())
        std::snprintf(text, sizeof text, "%.17g", d_);
    else if (isUnsigned())
        std::snprintf(text, sizeof text, "%" PRIu64, u_);
    else
        std::snprintf(text, sizeof text, "%" PRId64, i_);
    return text;
}

uint32_t JXNumber::hash() const {
    // Equal values hash alike across kinds, as equality compares values.
    const double d = doubleValue();
    // 0.0 and -0.0 are equal but differ in their sign bit, so both must leave here with the same
    // hash.
    if (d == 0) return 0;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return uint32_t(bits ^ (bits >> 32));
}

bool JXNumber::isEqual(const JXObject& other) const {
    if (other.kind() != JXKind::Number) return false;
    const auto& n = static_cast<const JXNumber&>(other);
    if (!isFloatingPoint() && !n.isFloatingPoint()) {
        // The unsigned 2^63 has the same bits as INT64_MIN. Without this test, comparing i_ would
        // call the two equal.
        const bool big = isUnsigned() && u_ > uint64_t(INT64_MAX);
        const bool otherBig = n.isUnsigned() && n.u_ > uint64_t(INT64_MAX);
        if (big || otherBig) return big && otherBig && u_ == n.u_;
        return i_ == n.i_;
    }
    return doubleValue() == n.doubleValue();
}

mv::Value JXNumber::toValue() const {
    // Only the singletons become booleans, by address; another "c" number holding 1 becomes the
    // integer 1.
    if (isBooleanSingleton()) return mv::Value(this == yes().get());
    if (isFloatingPoint()) return mv::Value(d_);
    // The foundation's integers are signed 64-bit; larger unsigned values become reals.
    if (isUnsigned() && u_ > uint64_t(INT64_MAX)) return mv::Value(static_cast<double>(u_));
    return mv::Value(i_);
}

const JXRef& JXNull::null() {
    static const JXRef instance = std::make_shared<JXNull>();
    return instance;
}

std::string JXData::description() const {
    // The platform's form: hex digits in groups of four bytes between angle brackets.
    static const char* digits = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // Six bytes 01 to 06 give "<01020304 0506>": the space goes in before byte 4, so none
        // trails. No bytes give "<>".
        if (i > 0 && i % 4 == 0) out += ' ';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    return out + ">";
}

bool JXData::isEqual(const JXObject& other) const {
    return other.kind() == JXKind::Data && static_cast<const JXData&>(other).bytes_ == bytes_;
}

const char* JXOpaque::className() const {
    if (value_.isDate()) return "NSDate";
    if (value_.isUuid()) return "NSUUID";
    return "NSObject";
}

std::string JXOpaque::description() const {
    if (const mv::Date* date = value_.getDate()) return date->description();
    if (const mv::Uuid* uuid = value_.getUuid()) return uuid->string();
    return value_.debugDescription();
}

uint32_t JXOpaque::hash() const {
    const std::string text = description();
    return jx_stringHash(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool JXOpaque::isEqual(const JXObject& other) const {
    return other.kind() == JXKind::Other && static_cast<const JXOpaque&>(other).value_ == value_;
}

JXRef jx_objectFromValue(const mv::Value& value) {
    switch (value.type()) {
    case mv::Value::Type::Null: return JXNull::null();
    case mv::Value::Type::Bool: return JXNumber::boolean(*value.getBool());
    case mv::Value::Type::Integer: return JXNumber::makeSigned(*value.getInteger());
    case mv::Value::Type::Real: return JXNumber::makeDouble(*value.getReal());
    case mv::Value::Type::String: return JXString::make(*value.getString());
    case mv::Value::Type::Data: return std::make_shared<JXData>(*value.getData());
    case mv::Value::Type::Array: {
        std::vector<JXRef> members;
        // Members are converted before their collection is made, so the call depth follows the
        // nesting of the value.
        for (const mv::Value& v : *value.getArray()) members.push_back(jx_objectFromValue(v));
        return JKArrayCreate(std::move(members), false);
    }
    case mv::Value::Type::Dictionary: {
        std::vector<std::pair<JXRef, JXRef>> members;
        for (const auto& [k, v] : *value.getDictionary()) members.emplace_back(JXString::make(k), jx_objectFromValue(v));
        return JKDictionaryCreate(std::move(members), false);
    }
    default: return std::make_shared<JXOpaque>(value);
    }
}

}  // namespace mv::betasdk

#pragma once
// The objects the SDK's JSON decoder hands out and its encoder and msgpack packer take in:
// strings, numbers (with the one-letter type code that decides how they are written), the two
// boolean singletons, the null singleton, byte data, dates and the decoder's own collections.
// They are shared, so one cached string or number can appear many times and be recognised as the
// same object. jx_objectFromValue and toValue() bridge to the foundation's value type.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace mv::betasdk {

class JXObject;
using JXRef = std::shared_ptr<JXObject>;

enum class JXKind { String, Number, Null, Array, Dictionary, Data, Other };

class JXObject {
public:
    virtual ~JXObject() = default;
    virtual JXKind kind() const = 0;
    virtual const char* className() const = 0;
    virtual std::string description() const = 0;
    virtual uint32_t hash() const = 0;
    virtual bool isEqual(const JXObject& other) const = 0;
    // A deep conversion into the foundation's value type.
    virtual mv::Value toValue() const = 0;
};

// The string hash of the SDK's objects (32-bit FNV-1a over the UTF-8 bytes).
uint32_t jx_stringHash(const uint8_t* bytes, size_t length);

class JXString final : public JXObject {
public:
    explicit JXString(std::string utf8) : utf8_(std::move(utf8)) {}
    static JXRef make(std::string utf8) { return std::make_shared<JXString>(std::move(utf8)); }
    // The one constant empty string.
    static const JXRef& empty();

    const std::string& utf8() const { return utf8_; }
    JXKind kind() const override { return JXKind::String; }
    const char* className() const override { return "NSString"; }
    std::string description() const override { return utf8_; }
    uint32_t hash() const override;
    bool isEqual(const JXObject& other) const override;
    mv::Value toValue() const override { return mv::Value(utf8_); }

private:
    std::string utf8_;
};

class JXNumber final : public JXObject {
public:
    // type: one of c s i l q (signed), C S I L Q B (unsigned), f d (floating point), or any other code.
    JXNumber(std::string_view type, int64_t value) : type_(internedType(type)), i_(value) {}
    JXNumber(std::string_view type, uint64_t value) : type_(internedType(type)), u_(value) {}
    JXNumber(std::string_view type, double value) : type_(internedType(type)), d_(value) {}

    static JXRef makeSigned(int64_t v) { return std::make_shared<JXNumber>("q", v); }
    static JXRef makeUnsigned(uint64_t v) { return std::make_shared<JXNumber>("Q", v); }
    static JXRef makeDouble(double v) { return std::make_shared<JXNumber>("d", v); }
    // The two boolean singletons (type code "c"), compared by identity.
    static const JXRef& yes();
    static const JXRef& no();
    static const JXRef& boolean(bool v) { return v ? yes() : no(); }
    bool isBooleanSingleton() const { return this == yes().get() || this == no().get(); }

    const std::string& objCType() const { return *type_; }
    // The type code when it is one letter, else '\0': what the writers switch on, per number.
    char typeCode() const { return type_->size() == 1 ? (*type_)[0] : '\0'; }
    bool isFloatingPoint() const {
        const char code = typeCode();
        return code == 'f' || code == 'd';
    }
    bool isUnsigned() const;
    int64_t longLongValue() const;
    uint64_t unsignedLongLongValue() const;
    double doubleValue() const {
        if (isFloatingPoint()) return d_;
        return isUnsigned() ? static_cast<double>(u_) : static_cast<double>(i_);
    }
    std::string stringValue() const;

    JXKind kind() const override { return JXKind::Number; }
    const char* className() const override { return "NSNumber"; }
    std::string description() const override { return stringValue(); }
    uint32_t hash() const override;
    bool isEqual(const JXObject& other) const override;
    mv::Value toValue() const override;

private:
    // Type codes are few: each is kept once for the process, and a number points at its own, so
    // that the many numbers of a decoded document stay small.
    static const std::string* internedType(std::string_view type);

    const std::string* type_;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
    };
};

class JXNull final : public JXObject {
public:
    static const JXRef& null();
    JXKind kind() const override { return JXKind::Null; }
    const char* className() const override { return "NSNull"; }
    std::string description() const override { return "<null>"; }
    uint32_t hash() const override { return 0x6e756c6c; }
    bool isEqual(const JXObject& other) const override { return other.kind() == JXKind::Null; }
    mv::Value toValue() const override { return mv::Value(); }
};

class JXData final : public JXObject {
public:
    explicit JXData(mv::Data bytes) : bytes_(std::move(bytes)) {}
    const mv::Data& bytes() const { return bytes_; }
    JXKind kind() const override { return JXKind::Data; }
    const char* className() const override { return "NSData"; }
    std::string description() const override;
    uint32_t hash() const override { return jx_stringHash(bytes_.data(), bytes_.size()); }
    bool isEqual(const JXObject& other) const override;
    mv::Value toValue() const override { return mv::Value(bytes_); }

private:
    mv::Data bytes_;
};

// Any other value of the foundation type (dates, identifiers): the JSON encoder does not support
// it, the msgpack packer writes its description.
class JXOpaque final : public JXObject {
public:
    explicit JXOpaque(mv::Value value) : value_(std::move(value)) {}
    const mv::Value& value() const { return value_; }
    JXKind kind() const override { return JXKind::Other; }
    const char* className() const override;
    std::string description() const override;
    uint32_t hash() const override;
    bool isEqual(const JXObject& other) const override;
    mv::Value toValue() const override { return value_; }

private:
    mv::Value value_;
};

// Foundation value -> SDK object: integers become type "q", reals "d", booleans the singletons,
// arrays and dictionaries immutable decoder collections (dictionary members in key order).
JXRef jx_objectFromValue(const mv::Value& value);

}  // namespace mv::betasdk

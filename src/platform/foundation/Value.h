#pragma once
// The one value type for heterogeneous data: userInfo dictionaries, user defaults, property
// lists, archive contents and JSON-like documents all use it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Decimal.h"
#include "platform/foundation/SortedDictionary.h"

namespace mv {

using Data = std::vector<uint8_t>;

// A point in time as seconds since the reference date, 2001-01-01 00:00:00 UTC.
struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr double kReferenceDateUnixSeconds = 978307200.0;
    static Date now();
    static Date fromUnixSeconds(double seconds) { return Date{seconds - kReferenceDateUnixSeconds}; }
    double unixSeconds() const { return secondsSinceReferenceDate + kReferenceDateUnixSeconds; }
    // The platform's default description, in UTC to the whole second: "2001-01-01 00:00:00 +0000".
    std::string description() const;
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

// A 128-bit universally unique identifier; its text form is upper-case with hyphens.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    static Uuid generate();
    static std::optional<Uuid> fromString(std::string_view text);
    std::string string() const;
    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Uuid, Decimal };
    using Array = std::vector<Value>;
    using Dictionary = SortedDictionary<Value>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : storage_(v) {}
    Value(int v) : storage_(int64_t{v}) {}
    Value(unsigned v) : storage_(int64_t{v}) {}
    Value(long v) : storage_(int64_t{v}) {}
    Value(long long v) : storage_(int64_t{v}) {}
    Value(unsigned long v) : storage_(static_cast<int64_t>(v)) {}
    Value(unsigned long long v) : storage_(static_cast<int64_t>(v)) {}
    Value(double v) : storage_(v) {}
    Value(const char* v) : storage_(std::string(v)) {}
    Value(std::string_view v) : storage_(std::string(v)) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(mv::Data v) : storage_(std::move(v)) {}
    Value(mv::Date v) : storage_(v) {}
    Value(mv::Uuid v) : storage_(v) {}
    Value(mv::Decimal v) : storage_(std::move(v)) {}
    Value(Array v) : storage_(std::move(v)) {}
    Value(Dictionary v) : storage_(std::move(v)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isDecimal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isUuid() const { return type() == Type::Uuid; }
    bool isDecimal() const { return type() == Type::Decimal; }

    // The held value when the type matches, else nullptr: the checked way to read outside input.
    const bool* getBool() const { return std::get_if<bool>(&storage_); }
    const int64_t* getInteger() const { return std::get_if<int64_t>(&storage_); }
    const double* getReal() const { return std::get_if<double>(&storage_); }
    const std::string* getString() const { return std::get_if<std::string>(&storage_); }
    const mv::Data* getData() const { return std::get_if<mv::Data>(&storage_); }
    const mv::Date* getDate() const { return std::get_if<mv::Date>(&storage_); }
    const mv::Uuid* getUuid() const { return std::get_if<mv::Uuid>(&storage_); }
    const mv::Decimal* getDecimal() const { return std::get_if<mv::Decimal>(&storage_); }
    const Array* getArray() const;
    const Dictionary* getDictionary() const;
    Array* getArray();
    Dictionary* getDictionary();
    std::string* getString() { return std::get_if<std::string>(&storage_); }

    // Lenient readings in the manner of the platform's number and string accessors:
    // booleans and numbers convert into each other, numeric strings are read, else the fallback.
    bool toBool(bool fallback = false) const;
    int64_t toInteger(int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    std::string toString(std::string_view fallback = {}) const;

    // Dictionary member or array element; a null value when absent or of another type.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](size_t index) const;
    bool contains(std::string_view key) const;
    size_t size() const;  // elements of an array or dictionary, bytes of data or string, else 0

    // Mutable access; turns a null value into an empty container first, throws
    // mv::Exception("NSInvalidArgumentException") on any other type.
    Array& array();
    Dictionary& dictionary();
    void set(std::string key, Value value) { dictionary().insert_or_assign(std::move(key), std::move(value)); }
    void append(Value value) { array().push_back(std::move(value)); }

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A readable form for logs and test failures, in the style of a property list's text form.
    std::string debugDescription() const;

private:
    void describe(std::string& out, int indent) const;

    // Arrays and dictionaries are held in place: both are vectors, which allow the incomplete type.
    std::variant<std::monostate, bool, int64_t, double, std::string, mv::Data, mv::Date, Array,
                 Dictionary, mv::Uuid, mv::Decimal>
        storage_;
};

std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace mv

#pragma once
// A decimal number in the manner of the platform's decimal number class: at most 38 significant
// decimal digits times a power of ten, so that decimal fractions such as 0.1 are held exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

class Decimal {
public:
    static constexpr size_t kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    Decimal() = default;  // zero

    // Reads [+-]digits[.digits][(e|E)[+-]digits]. More than 38 significant digits, or digits
    // below 10^-128, are rounded half up; absent for other text or a number too large to hold.
    static std::optional<Decimal> fromString(std::string_view text);

    // Plain decimal text without exponent or superfluous zeros: "-12.5", "1000", "0.001", "0".
    std::string string() const;
    double doubleValue() const;
    // Toward zero, saturating at the limits of 64 bits.
    int64_t integerValue() const;
    bool isZero() const { return high_ == 0 && low_ == 0; }

    bool operator==(const Decimal&) const = default;

private:
    static std::optional<Decimal> fromPlainText(std::string_view text);
    // The significant digits as decimal text, without leading or trailing zeros ("" for zero).
    std::string digits() const;

    // value = (negative_ ? -1 : 1) * significand * 10^exponent_, the significand (high_:low_,
    // below 10^38) without trailing zeros (0 for zero), so equal numbers have equal fields. Held
    // as a number rather than as digit text, so that a decimal stays small inside a value.
    uint64_t high_ = 0;
    uint64_t low_ = 0;
    int32_t exponent_ = 0;
    bool negative_ = false;
};

}  // namespace mv

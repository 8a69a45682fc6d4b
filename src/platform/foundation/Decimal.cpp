#include "platform/foundation/Decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace mv {

namespace {

__extension__ typedef unsigned __int128 Wide;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Rounds the digit string to `keep` digits, half up, and moves the exponent by the digits dropped.
void roundToDigits(std::string& digits, size_t keep, long& exponent) {
    if (digits.size() <= keep) return;
    const bool up = digits[keep] >= '5';
    exponent += long(digits.size() - keep);
    digits.resize(keep);
    if (!up) return;
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
        // 99..9 rounded up is 10..0: one digit more, then the trailing zeros go below.
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[i - 1];
    }
}

}  // namespace

// Nearly every number read: up to 19 significant digits, no exponent, read in one pass straight
// into the significand. Anything else is left to the general reading.
std::optional<Decimal> Decimal::fromPlainText(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint64_t significand = 0;
    int significant = 0;
    long exponent = 0;
    bool fraction = false;
    const char* const first = p;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (!isDigit(c)) return std::nullopt;
        if (fraction) --exponent;
        if (significand == 0 && c == '0') continue;  // a leading zero
        if (++significant > 19) return std::nullopt;
        significand = significand * 10 + uint64_t(c - '0');
    }
    // At least one digit beside the point.
    if (p - first == (fraction ? 1 : 0)) return std::nullopt;
    Decimal result;
    if (significand == 0) return result;
    while (significand % 10 == 0) {
        significand /= 10;
        ++exponent;
    }
    if (exponent < kMinExponent) return std::nullopt;
    result.negative_ = negative;
    result.low_ = significand;
    result.exponent_ = int32_t(exponent);
    return result;
}

std::optional<Decimal> Decimal::fromString(std::string_view text) {
    if (const auto plain = fromPlainText(text)) return plain;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

    // The digits before and after the point, taken as two runs; leading zeros are dropped.
    const size_t integerStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    std::string_view integer = text.substr(integerStart, i - integerStart), fraction;
    if (i < text.size() && text[i] == '.') {
        const size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        fraction = text.substr(fractionStart, i - fractionStart);
    }
    if (integer.empty() && fraction.empty()) return std::nullopt;
    long exponent = -long(fraction.size());
    integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
    if (integer.empty()) fraction.remove_prefix(std::min(fraction.find_first_not_of('0'), fraction.size()));
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i])) return std::nullopt;
        // Saturates far beyond any exponent that can be held, whatever the digit count.
        long value = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) value = std::min(value * 10 + (text[i] - '0'), 1'000'000'000L);
        exponent += negativeExponent ? -value : value;
    }
    if (i != text.size()) return std::nullopt;
    if (integer.empty() && fraction.empty()) return Decimal();

    std::string digits;
    digits.reserve(integer.size() + fraction.size());
    digits.append(integer).append(fraction);

    Decimal result;
    roundToDigits(digits, kMaxDigits, exponent);
    if (exponent < kMinExponent) {
        const long drop = kMinExponent - exponent;
        if (drop > long(digits.size())) return result;  // below half the smallest step: zero
        const size_t keep = digits.size() - size_t(drop);
        if (keep == 0) {
            if (digits[0] < '5') return result;
            digits = "1";
            exponent = kMinExponent;
        } else {
            roundToDigits(digits, keep, exponent);
        }
    }
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.empty()) return result;
    // Large exponents are held by trailing zeros in the 38 digits, as far as they go.
    if (exponent > kMaxExponent && long(digits.size()) + exponent - kMaxExponent > long(kMaxDigits))
        return std::nullopt;
    Wide significand = 0;
    for (const char c : digits) significand = significand * 10 + unsigned(c - '0');
    result.negative_ = negative;
    result.high_ = uint64_t(significand >> 64);
    result.low_ = uint64_t(significand);
    result.exponent_ = int32_t(exponent);
    return result;
}

std::string Decimal::digits() const {
    char text[40];
    char* end = text + sizeof text;
    char* p = end;
    for (Wide significand = (Wide(high_) << 64) | low_; significand != 0; significand /= 10)
        *--p = char('0' + unsigned(significand % 10));
    return std::string(p, end);
}

std::string Decimal::string() const {
    if (isZero()) return "0";
    const std::string shown = digits();
    std::string out = negative_ ? "-" : "";
    const long n = long(shown.size());
    if (exponent_ >= 0) {
        out += shown;
        out.append(size_t(exponent_), '0');
    } else if (-exponent_ < n) {
        out.append(shown, 0, size_t(n + exponent_));
        out += '.';
        out.append(shown, size_t(n + exponent_));
    } else {
        out += "0.";
        out.append(size_t(-exponent_ - n), '0');
        out += shown;
    }
    return out;
}

double Decimal::doubleValue() const {
    if (isZero()) return 0;
    // A significand and a power of ten that doubles hold exactly give the correctly rounded
    // quotient or product in one operation, the same double as reading the text.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (high_ == 0 && low_ <= (uint64_t{1} << 53) && exponent_ >= -22 && exponent_ <= 22) {
        const double significand = double(low_);
        const double magnitude =
            exponent_ < 0 ? significand / kPowers[-exponent_] : significand * kPowers[exponent_];
        return negative_ ? -magnitude : magnitude;
    }
    const std::string text = (negative_ ? "-" : "") + digits() + "e" + std::to_string(exponent_);
    return std::strtod(text.c_str(), nullptr);
}

int64_t Decimal::integerValue() const {
    const std::string shown = digits();
    const long whole = long(shown.size()) + exponent_;
    if (isZero() || whole <= 0) return 0;
    const int64_t limit = negative_ ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // Accumulate toward the sign so that the most negative value fits.
    int64_t value = 0;
    for (long i = 0; i < whole; ++i) {
        const int digit = i < long(shown.size()) ? shown[size_t(i)] - '0' : 0;
        if (negative_) {
            if (value < (limit + digit) / 10) return limit;
            value = value * 10 - digit;
        } else {
            if (value > (limit - digit) / 10) return limit;
            value = value * 10 + digit;
        }
    }
    return value;
}

}  // namespace mv

#include "platform/foundation/Decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace mv {

namespace {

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

std::optional<Decimal> Decimal::fromString(std::string_view text) {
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
    std::string digits;
    digits.reserve(integer.size() + fraction.size());
    digits.append(integer).append(fraction);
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

    Decimal result;
    if (digits.empty()) return result;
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
    // Large exponents are held by trailing zeros in the 38 digits, as far as they go.
    if (exponent > kMaxExponent && long(digits.size()) + exponent - kMaxExponent > long(kMaxDigits))
        return std::nullopt;
    result.negative_ = negative;
    result.digits_ = std::move(digits);
    result.exponent_ = int(exponent);
    return result;
}

std::string Decimal::string() const {
    if (isZero()) return "0";
    std::string out = negative_ ? "-" : "";
    const long n = long(digits_.size());
    if (exponent_ >= 0) {
        out += digits_;
        out.append(size_t(exponent_), '0');
    } else if (-exponent_ < n) {
        out.append(digits_, 0, size_t(n + exponent_));
        out += '.';
        out.append(digits_, size_t(n + exponent_));
    } else {
        out += "0.";
        out.append(size_t(-exponent_ - n), '0');
        out += digits_;
    }
    return out;
}

double Decimal::doubleValue() const {
    if (isZero()) return 0;
    const std::string text = (negative_ ? "-" : "") + digits_ + "e" + std::to_string(exponent_);
    return std::strtod(text.c_str(), nullptr);
}

int64_t Decimal::integerValue() const {
    const long whole = long(digits_.size()) + exponent_;
    if (isZero() || whole <= 0) return 0;
    const int64_t limit = negative_ ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // Accumulate toward the sign so that the most negative value fits.
    int64_t value = 0;
    for (long i = 0; i < whole; ++i) {
        const int digit = i < long(digits_.size()) ? digits_[size_t(i)] - '0' : 0;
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

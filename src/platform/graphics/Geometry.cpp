/*
 * Writes points, sizes and rectangles as text, and reads sizes, insets, rectangles and affine
 * transforms back. The readers pass one string_view by reference through small helpers that cut
 * off what they accept, so each step continues where the last stopped. A reader gives a value only
 * when its whole text matches; the first mismatch ends it with none.
 */
#include "platform/graphics/Geometry.h"

#include "platform/graphics/AffineTransform.h"

#include "platform/foundation/StringFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <span>

namespace mv {

// %g keeps six significant digits, so 1234.567 comes out as 1234.57 and need not read back as the
// same float.
std::string NSStringFromCGPoint(CGPoint p) { return stringWithFormat("{%g, %g}", double(p.x), double(p.y)); }

std::string NSStringFromCGSize(CGSize s) {
    return stringWithFormat("{%g, %g}", double(s.width), double(s.height));
}

std::string NSStringFromCGRect(CGRect r) {
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}

namespace {

void skipSpaces(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

bool take(std::string_view& text, char c) {
    skipSpaces(text);
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// Takes "<open>a, b, ...<close>" with exactly values.size() finite numbers off the front.
bool takeNumbers(std::string_view& text, char open, char close, std::span<float> values) {
    if (!take(text, open)) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && !take(text, ',')) return false;
        skipSpaces(text);
        // from_chars skips no spaces itself, hence the call before it. It accepts "inf" and "nan",
        // which the finite check then refuses.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
        if (ec != std::errc() || !std::isfinite(values[i])) return false;
        text.remove_prefix(size_t(end - text.data()));
    }
    return take(text, close);
}

bool atEnd(std::string_view text) {
    skipSpaces(text);
    return text.empty();
}

// "{a, b, ...}" with exactly N finite numbers.
template <size_t N>
std::optional<std::array<float, N>> bracedNumbers(std::string_view text) {
    std::array<float, N> values{};
    // For N = 2, "{1, 2, 3}" fails because '}' is due after the second number, and "{1, 2} x"
    // fails at atEnd.
    if (!takeNumbers(text, '{', '}', values) || !atEnd(text)) return std::nullopt;
    return values;
}

}  // namespace

std::optional<CGSize> CGSizeFromString(std::string_view text) {
    auto v = bracedNumbers<2>(text);
    if (!v) return std::nullopt;
    return CGSize{(*v)[0], (*v)[1]};
}

std::optional<UIEdgeInsets> UIEdgeInsetsFromString(std::string_view text) {
    auto v = bracedNumbers<4>(text);
    if (!v) return std::nullopt;
    return UIEdgeInsets{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

std::optional<CGRect> CGRectFromString(std::string_view text) {
    std::array<float, 2> origin{}, size{};
    // The order of these tests is the grammar: each consumes its part of "{{1, 2}, {3, 4}}" before
    // the next runs, and || stops at the first failure.
    if (!take(text, '{') || !takeNumbers(text, '{', '}', origin) || !take(text, ',') ||
        !takeNumbers(text, '{', '}', size) || !take(text, '}') || !atEnd(text))
        return std::nullopt;
    return CGRectMake(origin[0], origin[1], size[0], size[1]);
}

std::optional<CGAffineTransform> CGAffineTransformFromString(std::string_view text) {
    std::array<float, 6> v{};
    if (!takeNumbers(text, '[', ']', v) || !atEnd(text)) return std::nullopt;
    return CGAffineTransformMake(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace mv

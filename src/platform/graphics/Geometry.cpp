#include "platform/graphics/Geometry.h"

#include "platform/foundation/StringFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace mv {

std::string NSStringFromCGPoint(CGPoint p) { return stringWithFormat("{%g, %g}", double(p.x), double(p.y)); }

std::string NSStringFromCGSize(CGSize s) {
    return stringWithFormat("{%g, %g}", double(s.width), double(s.height));
}

std::string NSStringFromCGRect(CGRect r) {
    return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}

namespace {

// "{a, b, ...}" with exactly N finite numbers.
template <size_t N>
std::optional<std::array<float, N>> bracedNumbers(std::string_view text) {
    auto skipSpaces = [&] { while (!text.empty() && text.front() == ' ') text.remove_prefix(1); };
    auto take = [&](char c) {
        skipSpaces();
        if (text.empty() || text.front() != c) return false;
        text.remove_prefix(1);
        return true;
    };
    std::array<float, N> values{};
    if (!take('{')) return std::nullopt;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0 && !take(',')) return std::nullopt;
        skipSpaces();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
        if (ec != std::errc() || !std::isfinite(values[i])) return std::nullopt;
        text.remove_prefix(size_t(end - text.data()));
    }
    if (!take('}')) return std::nullopt;
    skipSpaces();
    if (!text.empty()) return std::nullopt;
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

}  // namespace mv

#pragma once
// Points, sizes and rectangles in points, 32-bit floats as the drawing code expects, with the
// rectangle arithmetic the screens use. Rectangles with a negative size are standardised by the
// functions that read their edges, as the screens' layout code assumes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

struct CGPoint {
    float x = 0;
    float y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    float width = 0;
    float height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

struct UIEdgeInsets {
    float top = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};

inline CGPoint CGPointMake(float x, float y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(float width, float height) { return CGSize{width, height}; }
inline CGRect CGRectMake(float x, float y, float width, float height) {
    return CGRect{{x, y}, {width, height}};
}

inline CGRect CGRectStandardize(CGRect r) {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

inline float CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
inline float CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
inline float CGRectGetMaxX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width; }
inline float CGRectGetMaxY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height; }
inline float CGRectGetMidX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width / 2; }
inline float CGRectGetMidY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height / 2; }
inline float CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
inline float CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
inline bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }

// Origin rounded down, far edges rounded up.
inline CGRect CGRectIntegral(CGRect r) {
    r = CGRectStandardize(r);
    float x = std::floor(r.origin.x), y = std::floor(r.origin.y);
    return CGRectMake(x, y, std::ceil(r.origin.x + r.size.width) - x, std::ceil(r.origin.y + r.size.height) - y);
}

inline CGRect CGRectOffset(CGRect r, float dx, float dy) {
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

// Shrinks by dx on the left and right and dy at the top and bottom (grows for negative values).
inline CGRect CGRectInset(CGRect r, float dx, float dy) {
    r = CGRectStandardize(r);
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

inline CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets in) {
    return CGRectMake(r.origin.x + in.left, r.origin.y + in.top, r.size.width - in.left - in.right,
                      r.size.height - in.top - in.bottom);
}

inline bool CGRectContainsPoint(CGRect r, CGPoint p) {
    r = CGRectStandardize(r);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

inline bool CGRectIntersectsRect(CGRect a, CGRect b) {
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

inline CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsEmpty(a)) return CGRectStandardize(b);
    if (CGRectIsEmpty(b)) return CGRectStandardize(a);
    float x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    float x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The overlap, or CGRectZero when the rectangles do not meet.
inline CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (!CGRectIntersectsRect(a, b)) return CGRectZero;
    float x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    float x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}", numbers in the shortest form.
std::string NSStringFromCGPoint(CGPoint p);
std::string NSStringFromCGSize(CGSize s);
std::string NSStringFromCGRect(CGRect r);
// Readers of the size form and of insets as "{top, left, bottom, right}", as archives store
// these values; text of any other shape gives no value.
std::optional<CGSize> CGSizeFromString(std::string_view text);
std::optional<UIEdgeInsets> UIEdgeInsetsFromString(std::string_view text);
std::optional<CGRect> CGRectFromString(std::string_view text);

}  // namespace mv

/*
 * Stores rectangles and transforms as one string per key and reads them back through the parsers
 * declared with the geometry types. The encoders build the text from number() instead of
 * NSStringFromCGRect, whose %g would lose digits.
 */
#include "platform/graphics/GeometryCoding.h"

#include <charconv>
#include <string>

namespace mv {

namespace {

// The shortest text that reads back as the same float.
std::string number(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string decodedString(KeyedUnarchiver& coder, std::string_view key) {
    // The local Value must outlive the pointer taken from it, so the text is copied out before
    // returning. A value that is no string becomes empty text, which both parsers refuse.
    Value value = coder.decodeValueForKey(key);
    const std::string* text = value.getString();
    return text ? *text : std::string();
}

}  // namespace

void encodeCGRect(KeyedArchiver& coder, CGRect r, std::string_view key) {
    coder.encodeObject(Value("{{" + number(r.origin.x) + ", " + number(r.origin.y) + "}, {" + number(r.size.width) +
                             ", " + number(r.size.height) + "}}"),
                       key);
}

void encodeCGAffineTransform(KeyedArchiver& coder, const CGAffineTransform& t, std::string_view key) {
    coder.encodeObject(Value("[" + number(t.a) + ", " + number(t.b) + ", " + number(t.c) + ", " + number(t.d) + ", " +
                             number(t.tx) + ", " + number(t.ty) + "]"),
                       key);
}

CGRect decodeCGRectForKey(KeyedUnarchiver& coder, std::string_view key) {
    return CGRectFromString(decodedString(coder, key)).value_or(CGRectZero);
}

CGAffineTransform decodeCGAffineTransformForKey(KeyedUnarchiver& coder, std::string_view key) {
    // The fallback is not the identity: it would map every point to the origin.
    return CGAffineTransformFromString(decodedString(coder, key)).value_or(CGAffineTransformMake(0, 0, 0, 0, 0, 0));
}

}  // namespace mv

/*
 * Checks percent-encoding and decoding against tables of input and expected result, then joins the
 * two in a round trip.
 */
#include "platform/foundation/URLEncoding.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// Escapes go byte by byte, so the two-byte é gives %C3%A9. The explicit length 3 keeps the NUL,
// where a bare literal would end.
TEST(URLEncodingTest, EncodesEverythingButUnreservedAsUpperCaseEscapesOfUTF8) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {" +/\xC3\xA9", "%20%2B%2F%C3%A9"},
        {"-._~", "-._~"},
        {"AZaz09", "AZaz09"},
        {"*%", "%2A%25"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"\"<>{}\n", "%22%3C%3E%7B%7D%0A"},
        {std::string_view("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases) EXPECT_EQ(URLEncodedString(c.in), c.out) << c.in;
}

// Decoding is a single pass: %2525 gives %25, not a lone percent sign.
TEST(URLEncodingTest, DecodesEscapesOfEitherCaseAndKeepsPlus) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {"a+b", "a+b"},
        {"%2B", "+"},
        {"%c3%A9", "\xC3\xA9"},
        {"%20%2b%2F%C3%A9", " +/\xC3\xA9"},
        {"caf\xC3\xA9%21", "caf\xC3\xA9!"},
        {"%2525", "%25"},
    };
    // An empty input must give an empty string, which differs from the nullopt of a refusal.
    for (const auto& c : cases) EXPECT_EQ(URLDecodedString(c.in), std::string(c.out)) << c.in;
}

// Well-formed escapes still fail on their bytes: %ED%A0%80 is a surrogate, %C0%AF an overlong
// slash, %F4%90%80%80 is U+110000, one past the last code point.
TEST(URLEncodingTest, RefusesMalformedEscapesAndInvalidUTF8) {
    for (const std::string_view in : {"%", "a%", "a%2", "%zz", "%g0", "%0g", "%C3", "%C3%28", "%ED%A0%80", "%C0%AF",
                                      "%F4%90%80%80", "\xFF", "%FF"})
        EXPECT_EQ(URLDecodedString(in), std::nullopt) << in;
}

TEST(URLEncodingTest, DecodingUndoesEncodingForAnyUTF8Text) {
    const std::string text = "Blue & Green / 100% \xE2\x82\xAC \xF0\x9F\x8E\xA8 ~";
    EXPECT_EQ(URLDecodedString(URLEncodedString(text)), text);
}

}  // namespace
}  // namespace mv

/*
 * Checks the digest, Base64 and text conversion helpers against fixed values, each test handing
 * literals straight to free functions and sharing no state. Binary input goes through one helper
 * that turns text into bytes. Where a function can refuse its input, the tests cover both the
 * accepted and the refused case.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TextEncoding.h"

namespace mv {
namespace {

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

TEST(EncodingTest, DigestsMatchPublishedValues) {
    EXPECT_EQ(hexString(md5Digest(bytes(""))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hexString(md5Digest(bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hexString(sha1Digest(bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(EncodingTest, Base64RoundTripsAndRefusesOtherText) {
    EXPECT_EQ(base64EncodedString(bytes("Man")), "TWFu");
    EXPECT_EQ(base64EncodedString(bytes("Ma")), "TWE=");
    EXPECT_EQ(dataFromBase64String("TWE="), bytes("Ma"));
    // All 256 byte values, so every Base64 character occurs; 256 is 85 groups of three and one
    // byte over, so the text ends in two padding signs.
    const Data all = [] {
        Data d;
        for (int i = 0; i < 256; ++i) d.push_back(uint8_t(i));
        return d;
    }();
    EXPECT_EQ(dataFromBase64String(base64EncodedString(all)), all);
    // In turn: a character outside the alphabet, missing padding, padding before a letter, padding
    // alone, and a line break after a valid group.
    for (std::string_view bad : {"T$==", "TWE", "TW=E", "====", "TWFu\n"}) EXPECT_FALSE(dataFromBase64String(bad)) << bad;
}

// UTF-8 and UTF-16 both ways: a round trip beyond the basic plane, then what is not valid,
// replaced by U+FFFD or refused.
TEST(EncodingTest, UTF8AndUTF16BothWays) {
    const std::string text = "Gr\u00fcn \U0001F3A8";  // a letter of two bytes, a colour palette emoji
    const std::u16string units = u"Gr\u00fcn \U0001F3A8";
    // Ten bytes become seven units: the two-byte letter is one unit, the four-byte emoji a
    // surrogate pair.
    EXPECT_EQ(utf16FromUTF8(text), units);
    EXPECT_EQ(utf8FromUTF16(units), text);
    EXPECT_EQ(strictUTF16FromUTF8(text), units);
    EXPECT_EQ(strictUTF8FromUTF16(units), text);

    // The literal is split because a hex escape would otherwise take the b as another digit.
    const std::string strayByte = "a\xFF" "b";
    EXPECT_EQ(utf16FromUTF8(strayByte), u"a\uFFFDb");
    EXPECT_FALSE(strictUTF16FromUTF8(strayByte));
    const std::u16string loneSurrogate{u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(utf8FromUTF16(loneSurrogate), "a?b");
    EXPECT_FALSE(strictUTF8FromUTF16(loneSurrogate));
}

// The limit counts the ellipsis too: five letters with a limit of 4 keep three.
TEST(EncodingTest, ShortenedTextIsOneLineCutAtACharacter) {
    const struct {
        std::string text;
        size_t most;
        std::string expected;
    } rows[] = {
        {"Dune", 4, "Dune"},
        {"Dunes", 4, "Dun\xE2\x80\xA6"},
        {"line\nbreak\ttab", 20, "line break tab"},
        {"\xC3\xA9t\xC3\xA9s", 3, "\xC3\xA9t\xE2\x80\xA6"},        // "étés": two-byte characters count once
        {"\xF0\x9F\x8E\xA8\xF0\x9F\x8E\xA8x", 2, "\xF0\x9F\x8E\xA8\xE2\x80\xA6"},  // never half a character
        {"a\xFF" "b", 5, "a?b"},
        {"\xE2\x82", 5, "??"},  // cut short
        {std::string(6000, 'x'), 40, std::string(39, 'x') + "\xE2\x80\xA6"},
    };
    // Only the first 20 bytes label a failure, which keeps the 6000-character row readable.
    for (const auto& row : rows) EXPECT_EQ(shortenedText(row.text, row.most), row.expected) << row.text.substr(0, 20);
}

}  // namespace
}  // namespace mv

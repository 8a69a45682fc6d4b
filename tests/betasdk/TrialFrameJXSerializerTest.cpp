/*
 * Compares the JSON text written for hand-built value trees with exact expected strings, and the
 * error message when a tree cannot be written. Most cases run through one call on the array front
 * class, whose text and error are kept together; two small wrappers then insist on success or on
 * failure. The string and dictionary front classes are called directly where their top-level
 * checks matter. The last test joins decoder and serializer, so a change in either that the other
 * does not share shows up there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "betasdk/TrialFrameJXSerializer.h"

using namespace mv::betasdk;

namespace {

JXRef str(const std::string& s) { return JXString::make(s); }
// Passing false here gives a fixed array; the self-containing case below passes true because it
// adds and removes a member afterwards.
JXRef array(std::vector<JXRef> members) { return JKArrayCreate(std::move(members), false); }
JXRef dictionary(std::vector<std::pair<JXRef, JXRef>> members) { return JKDictionaryCreate(std::move(members), false); }

// Holds the outcome of one call: text is empty when serializing failed, and error then says why.
struct Encoded {
    std::optional<std::string> text;
    mv::Error error;
};

// Sends dictionaries through the array front class too, so the tests of nested content need only
// one entry point. Options of 0 give the compact form, and a null formatter leaves unsupported
// classes as errors.
Encoded encode(const JXRef& value, uint32_t options = 0, const JXUnsupportedClassFormatter& formatter = nullptr) {
    Encoded e;
    e.text = NSArray_TrialFrame_JSONCoderSerializing().JSONStringWithOptions(options, formatter, &e.error, value);
    return e;
}

// A failed call is reported with its message, and the placeholder is returned so that the caller's
// comparison fails as well instead of reading an empty optional.
std::string compact(const JXRef& value, uint32_t options = 0) {
    const Encoded e = encode(value, options);
    EXPECT_TRUE(e.text) << e.error.localizedDescription();
    return e.text.value_or("<failed>");
}

std::string failure(const JXRef& value, uint32_t options = 0, const JXUnsupportedClassFormatter& formatter = nullptr) {
    const Encoded e = encode(value, options, formatter);
    EXPECT_FALSE(e.text);
    EXPECT_EQ(e.error.domain, "JXErrorDomain");
    return e.error.localizedDescription();
}

}  // namespace

TEST(TrialFrameJXSerializer, EscapesStringsAsTheOptionsSay) {
    const JXRef tricky = array({str("a\nb\"c\\d/e\x01 \x7F\b\f\r\t")});
    // The 0x7F byte sits in an ordinary literal between two raw ones, because raw literals do not
    // interpret escapes. It is expected unchanged, while 0x01 becomes a six-character escape and
    // backspace, form feed, return and tab get their short forms.
    EXPECT_EQ(compact(tricky), R"(["a\nb\"c\\d/e\u0001 )" "\x7F" R"(\b\f\r\t"])");
    EXPECT_EQ(compact(tricky, JXSerializeOptionEscapeSlash), R"(["a\nb\"c\\d\/e\u0001 )" "\x7F" R"(\b\f\r\t"])");

    const JXRef unicode = array({str("\xC3\xA9\U0001F600")});
    EXPECT_EQ(compact(unicode), "[\"\xC3\xA9\U0001F600\"]");
    // U+00E9 fits one escape. U+1F600 does not: less 0x10000 it is 0xF600, whose upper ten bits
    // 0x3D give d83d and lower ten bits 0x200 give de00.
    EXPECT_EQ(compact(unicode, JXSerializeOptionEscapeNonASCII), R"(["\u00e9\ud83d\ude00"])");
    // These three bytes encode U+FFFE, a noncharacter, which is refused when the text has to be
    // decoded for escaping.
    EXPECT_EQ(failure(array({str("\xEF\xBF\xBE")}), JXSerializeOptionEscapeNonASCII), "Error converting UTF8.");

    // Every byte a six-byte escape: the output must grow past its stack storage without overrun.
    const std::string controls(20000, '\x01');
    // The expected text is 20000 times 6 characters plus two brackets and two quotes, 120004 in
    // total.
    std::string expected = "[\"";
    for (size_t i = 0; i < controls.size(); ++i) expected += "\\u0001";
    EXPECT_EQ(compact(array({str(controls)})), expected + "\"]");
}

TEST(TrialFrameJXSerializer, WritesNumbersInTheirFormats) {
    const JXRef numbers = array({
        JXNumber::makeDouble(3.0), JXNumber::makeDouble(0.1), JXNumber::makeSigned(INT64_MIN),
        JXNumber::makeUnsigned(UINT64_MAX), JXNumber::yes(), JXNumber::no(),
        std::make_shared<JXNumber>("c", int64_t{1}),  // a char that is not a boolean singleton
        std::make_shared<JXNumber>("f", 1.5), JXNull::null(), JXNumber::makeDouble(-0.0)});
    // Doubles carry 17 significant digits, so 0.1 shows its binary rounding while 3.0 loses its
    // fraction and -0.0 keeps its sign. The largest unsigned value must stay an integer
    // throughout, since a double cannot hold it exactly.
    EXPECT_EQ(compact(numbers), "[3,0.10000000000000001,-9223372036854775808,18446744073709551615,true,false,1,1.5,"
                                "null,-0]");
    EXPECT_EQ(failure(array({JXNumber::makeDouble(std::nan(""))})),
              "Floating point values must be finite.  JSON does not support NaN or Infinity.");
    EXPECT_EQ(failure(array({JXNumber::makeDouble(std::numeric_limits<double>::infinity())})),
              "Floating point values must be finite.  JSON does not support NaN or Infinity.");
    // A one-character type is reported with its character code as well; the longer type below is
    // reported by its text alone.
    EXPECT_EQ(failure(array({std::make_shared<JXNumber>("x", int64_t{1})})),
              "NSNumber conversion error, unknown type.  Type: 'x' / 0x78");
    EXPECT_EQ(failure(array({std::make_shared<JXNumber>("{pair}", int64_t{1})})),
              "NSNumber conversion error, unknown type.  Type: '{pair}'");
}

TEST(TrialFrameJXSerializer, PrettyPrintsWithSortedKeysCompactKeepsTableOrder) {
    const JXRef nested = dictionary({{str("a"), array({JXNumber::makeSigned(1), JXNumber::makeSigned(2)})}});
    EXPECT_EQ(compact(nested, JXSerializeOptionPretty), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    // An empty container still gets its line break and two-space indent in pretty form, unlike the
    // compact form.
    EXPECT_EQ(compact(dictionary({}), JXSerializeOptionPretty), "{\n  \n}");
    EXPECT_EQ(compact(array({}), JXSerializeOptionPretty), "[\n  \n]");
    EXPECT_EQ(compact(dictionary({})), "{}");

    std::vector<std::pair<JXRef, JXRef>> members;
    for (const char* k : {"delta", "alpha", "charlie", "bravo", "echo"}) members.emplace_back(str(k), JXNull::null());
    const auto d = JKDictionaryCreate(members, false);
    std::string tableOrder = "{";
    // The expected text is built from the dictionary's own key order, so the test does not depend
    // on how the table places keys. The length exceeds 1 once a key has been added, which is when
    // a comma is due.
    for (const JXRef& k : d->allKeys()) tableOrder += (tableOrder.size() > 1 ? ",\"" : "\"") + k->description() + "\":null";
    EXPECT_EQ(compact(d), tableOrder + "}");
    EXPECT_EQ(compact(d, JXSerializeOptionPretty),
              "{\n  \"alpha\": null,\n  \"bravo\": null,\n  \"charlie\": null,\n  \"delta\": null,\n  \"echo\": null\n}");
}

TEST(TrialFrameJXSerializer, UnsupportedClassesGoThroughTheFormatter) {
    const JXRef date = std::make_shared<JXOpaque>(mv::Value(mv::Date::fromUnixSeconds(0)));
    EXPECT_EQ(failure(array({date})), "Unable to serialize object class NSDate.");
    const auto asText = [](const JXRef& o) { return JXString::make(o->description()); };
    const Encoded e = encode(array({date, date}), 0, asText);
    EXPECT_EQ(e.text.value_or(""), R"(["1970-01-01 00:00:00 +0000","1970-01-01 00:00:00 +0000"])");
    // The formatter's result must itself be serializable; data is not, and the message names both
    // the replacement and the original class.
    const auto unsupported = [](const JXRef&) -> JXRef { return std::make_shared<JXData>(mv::Data{1}); };
    EXPECT_EQ(failure(array({date}), 0, unsupported),
              "Unable to serialize object class NSData that was returned by the unsupported class formatter.  "
              "Original object class was NSDate.");

    const JXRef numberKey = JKDictionaryCreate({{JXNumber::makeSigned(1), str("v")}}, false);
    EXPECT_EQ(failure(numberKey), "Key must be a string object.");
}

TEST(TrialFrameJXSerializer, FrontClassesCheckTheTopLevelObject) {
    mv::Error error;
    // A number is valid inside an array but is refused as the top-level object, with the error
    // filled in.
    EXPECT_FALSE(NSDictionary_TrialFrame_JSONCoderSerializing().JSONDataWithOptions(0, &error, JXNumber::makeSigned(1)));
    EXPECT_EQ(error.localizedDescription(), "Unable to serialize object class NSNumber, expected a NSArray or NSDictionary.");
    EXPECT_FALSE(NSString_TrialFrame_JSONCoderSerializing().JSONStringWithOptions(0, true, &error, array({})));
    EXPECT_EQ(error.localizedDescription(), "Unable to serialize object class TrialFrameJXArray, expected a NSString.");

    const JXRef s = str("a \"quoted\" /text/");
    NSString_TrialFrame_JSONCoderSerializing strings;
    // With false the surrounding quotes are left off, yet the inner ones are still escaped. The
    // null error pointer shows that a caller may decline the details.
    EXPECT_EQ(strings.JSONStringWithOptions(0, false, nullptr, s).value(), R"(a \"quoted\" /text/)");
    EXPECT_EQ(strings.JSONStringonNSString(s).value(), R"("a \"quoted\" /text/")");
    const auto bytes = NSDictionary_TrialFrame_JSONCoderSerializing().JSONDataonNSDictionary(dictionary({{str("k"), s}}));
    // Building the string from the whole byte range also checks the length, so a trailing
    // terminator in the data would fail.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), R"({"k":"a \"quoted\" /text/"})");
}

TEST(TrialFrameJXSerializer, RepeatedAtomsAndSelfContainingCollections) {
    const JXRef shared = str("same");
    // The same string object and the same boolean singleton occur twice, and both occurrences must
    // be written out in full.
    EXPECT_EQ(compact(array({shared, JXNumber::yes(), shared, JXNumber::yes()})), R"(["same",true,"same",true])");

    auto loop = JKArrayCreate({}, true);
    // The array now holds a reference to itself, so only the depth limit ends the descent.
    loop->addObject(loop);
    EXPECT_EQ(failure(loop), "Unable to serialize objects nested deeper than 1024 levels.");
    loop->removeObjectAtIndex(0);  // breaks the cycle so the array can be freed
}

TEST(TrialFrameJXSerializer, RoundTripsWhatTheDecoderReads) {
    const std::string doc =
        R"({"list":[1,-2,3.5,18446744073709551615,true,false,null,"\u00e9\t"],"nested":{"k":[[],{}]}})";
    TrialFrameJSONDecoder decoder;
    const JXRef value = decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
    ASSERT_TRUE(value);
    // Pretty form sorts the keys, which makes the text comparable after a second decoding.
    // Equality of the values is checked first, then that writing them again gives identical text.
    const std::string once = compact(value, JXSerializeOptionPretty);
    const JXRef again = decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(once.data()), once.size());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(*value));
    EXPECT_EQ(compact(again, JXSerializeOptionPretty), once);
}

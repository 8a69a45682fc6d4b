/*
 * Checks the JSON parser, the writer and the decimal number type, mostly through tables of input
 * and expected text. Helpers parse a text and then either write it back, which tests both
 * directions at once, or return the error trace as code and text pairs. The trace runs from the
 * innermost error to the outermost, so tests look at its front for the cause and at its back for
 * the final message. Other tests reuse one parser or writer on purpose, to show that nothing leaks
 * from one call into the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include <string>
#include <vector>

#include "online/json/SMJSON.h"

namespace mv {
namespace {

using namespace std::string_view_literals;

// The text has to be a valid number, since the optional is dereferenced unchecked.
Decimal dec(std::string_view text) { return *Decimal::fromString(text); }

// The (code, text) pairs of the parser's trace after a failed parse of `text`, innermost first.
std::vector<std::pair<int64_t, std::string>> failures(std::string_view text, bool fragment = false) {
    // A new parser for each call, so the trace holds only what this text caused.
    SMJsonParser parser;
    const auto value = fragment ? parser.fragmentWithString(text) : parser.objectWithString(text);
    EXPECT_FALSE(value) << text;
    std::vector<std::pair<int64_t, std::string>> out;
    // If the parse left no trace the list stays empty, which differs from each row of the failure
    // table.
    if (parser.errorTrace())
        for (const Error& e : *parser.errorTrace()) out.emplace_back(e.code, e.localizedDescription());
    return out;
}

// Goes through the fragment calls, so a top-level value of any kind would be accepted. A refusal
// returns the last entry of the trace, the outermost error: "[truex]" reports the array's
// complaint and not the one about the stray letter.
std::string roundTrip(std::string_view text) {
    SMJSON json;
    const auto value = json.fragmentWithString(text, nullptr);
    if (!value) return "refused: " + json.errorTrace()->back().localizedDescription();
    return *json.stringWithFragment(*value, nullptr);
}

// A depth of 3 gives "[[[]]]"; the innermost array is empty and counts as a level.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JSONTest, ValidDocumentsReadAndWriteBackCompactly) {
    const struct {
        // Escapes come back in their shortest form: an escaped slash loses its backslash, and the
        // pair D83D DE00 is joined into U+1F600, since 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        // Numbers are held to 38 significant digits, so the long value of pi ends in 8842, rounded
        // up from 884197. The exponent -128 is still kept, while 1e-300 becomes 0.
        std::string_view in;
        std::string out;
    } cases[] = {
        {"[]", "[]"},
        {" {} ", "{}"},
        {"[1 2]", "[1,2]"},  // commas are not required
        {"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}"},
        {"{\"k\":1,\"k\":2}", "{\"k\":2}"},
        {"[true,false,null]", "[true,false,null]"},
        {"[truex]", "refused: Expected value while parsing array"},
        {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[\"\\\"\\\\/\\b\\f\\n\\r\\t\"]"},
        {"[\"\\u00e9\\u20AC\"]", "[\"\xC3\xA9\xE2\x82\xAC\"]"},
        {"[\"\\ud83d\\ude00\"]", "[\"\xF0\x9F\x98\x80\"]"},
        {"[\"\\u0000\\u001f\"]", "[\"\\u0000\\u001f\"]"},
        {"[\"caf\xC3\xA9 \xF0\x9F\x8E\xA8\"]", "[\"caf\xC3\xA9 \xF0\x9F\x8E\xA8\"]"},
        {"[0.1,-0,1.50,1e3,-2.5E-3,0e0]", "[0.1,0,1.5,1000,-0.0025,0]"},
        {"[123456789012345678901234567890]", "[123456789012345678901234567890]"},
        {"[3.14159265358979323846264338327950288419716939937510]", "[3.1415926535897932384626433832795028842]"},
        {"[1e127,1e-128,1e-300]", "[1" + std::string(127, '0') + ",0." + std::string(127, '0') + "1,0]"},
        {"[1]\0garbage"sv, "[1]"},  // the text ends at its first NUL
        {"\t[\n1\r\n]\f\v", "[1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

// Arrays of thousands of elements, which take the parser's own stack when no other array is
// open, read whole wherever they stand, and the parser reads on after handing its stack over.
TEST(JSONTest, LargeArraysReadWholeWhereverTheyStand) {
    std::string records;
    // Record i is an object such as {"n":5,"v":[5,[1]]}, so further arrays open and close while
    // the large one is still being read.
    for (int i = 0; i < 3000; ++i)
        records += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + ",\"v\":[" + std::to_string(i) + ",[1]]}";
    const std::string big = "[" + records + "]";
    // The large array stands alone, inside an object, twice within another array, and after a
    // small array that has already closed. The keys are in sorted order and there is no spare
    // whitespace, so the output must equal the input exactly.
    const std::string places[] = {big, "{\"a\":" + big + ",\"b\":[1,2]}", "[" + big + "," + big + ",3]",
                                  "[[1]," + big + "]"};
    for (const std::string& text : places)
        EXPECT_EQ(roundTrip(text), text) << text.substr(0, 60);
    SMJsonParser parser;
    // Both results stay alive while the same parser is used again. The first must keep its own
    // 3000 elements and not share storage that the second parse refills.
    const auto first = parser.objectWithString(big);
    const auto second = parser.objectWithString(big);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->getArray(), nullptr);
    EXPECT_EQ(first->getArray()->size(), 3000u);
    EXPECT_EQ(*first, *second);
}

// An object of many keys in reverse order, one of them repeated: the keys come out sorted and the
// later value wins, the same whether the parser read a broken object of objects just before.
TEST(JSONTest, LargeObjectsInAnyKeyOrderKeepTheLaterOfRepeatedKeys) {
    std::map<std::string, Value, std::less<>> expected;
    std::string text = "{";
    // Counts down from 20000 to 0, which gives 20001 keys in an order far from the sorted one.
    for (int i = 20000; i >= 0; --i) {
        const std::string key = "k" + std::to_string(i);
        // The inner keys are out of order too, "n" before "a". Each entry ends in a comma, which
        // stays legal because the repeated "k7" follows the last one.
        text += "\"" + key + "\":{\"n\":" + std::to_string(i) + ",\"a\":[" + std::to_string(i) + "]},";
        expected[key] = Value(Value::Dictionary{{"a", Value(Value::Array{Value(i)})}, {"n", Value(i)}});
    }
    text += "\"k7\":\"later\"}";
    // Replaces the object stored for "k7" in the loop, as the parser must do when it meets the key
    // for the second time.
    expected["k7"] = Value("later");

    SMJsonParser parser;
    // Fails at the missing value of "w" with three objects still open and "z" already read. None
    // of that may turn up in the next result.
    EXPECT_FALSE(parser.objectWithString("{\"x\":{\"y\":{\"z\":1,\"w\":}}}"));
    const auto parsed = parser.objectWithString(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, Value(Value::Dictionary(expected.begin(), expected.end())));
    ASSERT_NE(parsed->getDictionary(), nullptr);
    // Order is by characters and not by number: "k0" comes first, and "k10" would come before
    // "k2".
    EXPECT_EQ(parsed->getDictionary()->begin()->first, "k0");
    EXPECT_EQ((*parsed)["k7"], Value("later"));
}

TEST(JSONTest, InvalidDocumentsGiveTheTraceInnermostFirst) {
    using F = std::vector<std::pair<int64_t, std::string>>;
    // Each enclosing level adds its own entry. In "[[1,]]" the inner array reports the comma with
    // code 9, and the outer array then reports a missing value with code 3. Text that is not valid
    // UTF-8 gives a single entry even inside an array, so the encoding is judged before any
    // parsing starts.
    const struct {
        std::string_view in;
        F trace;
    } cases[] = {
        {"", {{11, "Unexpected end of string"}}},
        {"   ", {{11, "Unexpected end of string"}}},
        {"[1,]", {{9, "Trailing comma disallowed in array"}}},
        {"[[1,]]", {{9, "Trailing comma disallowed in array"}, {3, "Expected value while parsing array"}}},
        {"[,1]", {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
        {"{\"a\":1,}", {{9, "Trailing comma disallowed in object"}}},
        {"{1:2}", {{3, "Object key string expected"}}},
        {"{\"a\" 1}", {{3, "Expected ':' separating key and value"}}},
        {"{\"a\":}", {{3, "Unrecognised leading character"}, {3, "Object value expected for key: a"}}},
        {"[01]", {{2, "Leading 0 disallowed in number"}, {3, "Expected value while parsing array"}}},
        {"[-]", {{2, "No digits after initial minus"}, {3, "Expected value while parsing array"}}},
        {"[1.]", {{2, "No digits after decimal point"}, {3, "Expected value while parsing array"}}},
        {"[1e]", {{2, "No digits after exponent"}, {3, "Expected value while parsing array"}}},
        {"[+1]", {{2, "Leading + disallowed in number"}, {3, "Expected value while parsing array"}}},
        {"[1e128000]", {{2, "Failed creating decimal instance"}, {3, "Expected value while parsing array"}}},
        {"[tru]", {{3, "Expected 'true'"}, {3, "Expected value while parsing array"}}},
        {"[nul", {{3, "Expected 'null'"}, {3, "Expected value while parsing array"}}},
        {"[fals]", {{3, "Expected 'false'"}, {3, "Expected value while parsing array"}}},
        {"[\"a\tb\"]", {{5, "Unescaped control character '0x9'"}, {3, "Expected value while parsing array"}}},
        {"[\"\\x\"]", {{8, "Illegal escape sequence '0x78'"}, {3, "Expected value while parsing array"}}},
        {"[\"\\ude00\"]",
         {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"},
          {3, "Expected value while parsing array"}}},
        {"[\"\\ud83dx\"]",
         {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"},
          {3, "Expected value while parsing array"}}},
        {"[\"\\ud83d\\u0041\"]",
         {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}, {3, "Expected value while parsing array"}}},
        {"[\"\\u12g4\"]",
         {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"},
          {3, "Expected value while parsing array"}}},
        {"[\"abc", {{11, "Unexpected EOF while parsing string"}, {3, "Expected value while parsing array"}}},
        {"[\"\\", {{8, "Illegal escape sequence '0x0'"}, {3, "Expected value while parsing array"}}},
        {"[1", {{11, "End of input while parsing array"}}},
        {"{\"a\":1", {{11, "End of input while parsing object"}}},
        {"[1] x", {{10, "Garbage after JSON"}}},
        {"[1]]", {{10, "Garbage after JSON"}}},
        {"42", {{4, "Valid fragment, but not JSON"}}},
        {"\"\xC3\"", {{12, "Input was 'nil'"}}},           // not UTF-8
        {"[\"\xED\xA0\x80\"]", {{12, "Input was 'nil'"}}},  // a surrogate written as UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(failures(c.in), c.trace) << c.in;

    SMJsonParser parser;
    // An absent text is a different failure from an empty one, which reports an unexpected end of
    // string in the table above.
    EXPECT_FALSE(parser.objectWithString(std::nullopt));
    EXPECT_EQ(parser.errorTrace()->back().code, kSMJsonNoInput);
}

TEST(JSONTest, EachErrorLeadsToTheOneBeforeIt) {
    SMJsonParser parser;
    ASSERT_FALSE(parser.objectWithString("[[1,]]"));
    const auto& trace = *parser.errorTrace();
    // Fatal, because both entries are indexed below.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].domain, kSMJSONErrorDomain);
    EXPECT_FALSE(trace[0].userInfo.contains(kUnderlyingErrorKey));
    // The underlying error is stored as a dictionary value and not as an Error, so its code and
    // description are read by key.
    const Value& underlying = trace[1].userInfo.at(kUnderlyingErrorKey);
    EXPECT_EQ(underlying["code"].toInteger(), 9);
    EXPECT_EQ(underlying[kLocalizedDescriptionKey].toString(), "Trailing comma disallowed in array");

    // A later success leaves the trace alone; the next top-level call starts it afresh.
    EXPECT_TRUE(parser.objectWithString("[]"));
    // After a successful call there is no trace at all, so callers have to test it before
    // dereferencing.
    EXPECT_FALSE(parser.errorTrace());
}

TEST(JSONTest, FragmentsParseAndWriteOnlyThroughTheFragmentCalls) {
    SMJSON json;
    Error error;
    EXPECT_EQ(json.fragmentWithString("42", &error), Value(dec("42")));
    // The same text was accepted one line earlier as a fragment. The object call insists on an
    // array or a dictionary at the top, and the writer's stringWithObject below applies the same
    // rule.
    EXPECT_FALSE(json.objectWithString("42", &error));
    EXPECT_EQ(error.code, kSMJsonFragment);
    // One entry shows that the successful fragment call before it added nothing.
    EXPECT_EQ(json.errorTrace()->size(), 1u);

    EXPECT_FALSE(json.stringWithObject(Value(7), &error));
    EXPECT_EQ(error.localizedDescription(), "Not valid type for JSON");
    EXPECT_EQ(json.stringWithFragment(Value(7), &error), "7");
    EXPECT_EQ(json.stringWithFragment(Value("x"), &error), "\"x\"");
}

TEST(JSONTest, NestingStopsAt512InBothDirections) {
    SMJSON json;
    // The limit is inclusive: 512 levels are still read and written, and 513 are refused.
    for (const size_t depth : {511u, 512u}) {
        const auto value = json.objectWithString(nested(depth));
        ASSERT_TRUE(value) << depth;
        EXPECT_EQ(json.stringWithObject(*value), nested(depth));
    }
    Error error;
    // The error handed back is the last one added, from the outermost array. The cause has to be
    // looked up at the front of the trace.
    EXPECT_FALSE(json.objectWithString(nested(513), &error));
    EXPECT_EQ(error.code, kSMJsonParseError);  // the outer arrays add theirs after the depth error
    EXPECT_EQ(json.errorTrace()->front().localizedDescription(), "Nested too deep");
    EXPECT_EQ(json.errorTrace()->front().code, kSMJsonTooDeep);

    // Starts as one empty array and is wrapped 512 times, which makes 513 levels. It is built in
    // memory because the parser would refuse the text. Unlike the parser, the writer hands back
    // the depth error itself.
    Value deep = Value::Array{};
    for (int i = 0; i < 512; ++i) deep = Value(Value::Array{std::move(deep)});
    EXPECT_FALSE(json.stringWithObject(deep, &error));
    EXPECT_EQ(error.code, kSMJsonTooDeep);

    // A million brackets stop at the limit without running through the stack.
    EXPECT_FALSE(json.objectWithString(std::string(1'000'000, '['), &error));
    EXPECT_EQ(json.errorTrace()->front().code, kSMJsonTooDeep);
}

TEST(JSONTest, MaxDepthZeroLiftsTheLimitButNotTheStackGuard) {
    SMJSON json;
    // Zero means no configured limit, so 1000 levels pass where 513 fail by default. kDepthCeiling
    // still holds, and one level beyond it gives the same error code.
    json.setMaxDepth(0);
    EXPECT_EQ(json.maxDepth(), 0u);
    const auto value = json.objectWithString(nested(1000));
    ASSERT_TRUE(value);
    EXPECT_EQ(json.stringWithObject(*value), nested(1000));
    Error error;
    EXPECT_FALSE(json.objectWithString(nested(SMJsonBase::kDepthCeiling + 1), &error));
    EXPECT_EQ(json.errorTrace()->front().code, kSMJsonTooDeep);
}

TEST(JSONTest, WriterEscapesOnlyWhatItMustAndWritesNumbersAsTheirText) {
    const Value v(Value::Array{
        Value("line\n \"quote\" / \x01"),
        Value(true),
        Value(false),
        Value(int64_t{-9007199254740993}),
        Value(0.1),
        Value(dec("-1234567890.0987654321")),
        Value(),
    });
    EXPECT_EQ(JSONRepresentation(v),
              "[\"line\\n \\\"quote\\\" / \\u0001\",true,false,-9007199254740993,0.1,-1234567890.0987654321,null]");
    // The index is spelled size_t{0} because a plain 0 is also a null pointer constant and could
    // be taken for a key.
    EXPECT_EQ(JSONValue("[0.1]")->operator[](size_t{0}), Value(dec("0.1")));
}

TEST(JSONTest, WriterRefusesWhatJSONCannotHold) {
    SMJsonWriter writer;
    const Value dictionary(Value::Dictionary{{"when", Value(Date{})}});
    EXPECT_FALSE(writer.stringWithObject(dictionary));
    // The value's own error comes first and the object adds the second entry, naming the key
    // "when". Both must exist before they are indexed.
    ASSERT_EQ(writer.errorTrace()->size(), 2u);
    EXPECT_EQ((*writer.errorTrace())[0].localizedDescription(), "JSON serialisation not supported for NSDate");
    EXPECT_EQ((*writer.errorTrace())[1].localizedDescription(), "Unsupported value for key when in object");
    EXPECT_EQ((*writer.errorTrace())[1].code, kSMJsonUnsupportedType);

    EXPECT_FALSE(writer.stringWithObject(Value(Value::Array{Value(Data{1})})));
    // JSON has no notation for infinities or NaN, so they are refused like an unsupported type
    // rather than written as null.
    for (const double d : {INFINITY, -INFINITY, NAN}) {
        EXPECT_FALSE(writer.stringWithObject(Value(Value::Array{Value(d)}))) << d;
        EXPECT_EQ(writer.errorTrace()->back().code, kSMJsonUnsupportedType);
    }
    // A string is writable as a fragment, but this shortcut accepts only an array or a dictionary
    // at the top.
    EXPECT_FALSE(JSONRepresentation(Value("top")));
}

TEST(JSONTest, HumanReadableIndentsAndSortKeysFollowsUTF16Order) {
    SMJsonWriter writer;
    writer.setHumanReadable(true);
    // Each level indents by two spaces and the colon has a space on both sides. An empty array
    // stays on one line as "[]".
    EXPECT_EQ(writer.stringWithObject(Value(Value::Dictionary{{"a", Value(1)}})), "{\n  \"a\" : 1\n}");
    EXPECT_EQ(writer.stringWithObject(Value(Value::Array{Value(Value::Array{}), Value(2)})), "[\n  [],\n  2\n]");

    writer.setHumanReadable(false);
    writer.setSortKeys(true);
    // U+FF21 sorts after U+1F600 by UTF-16 units, though before it by code points.
    const Value keys(Value::Dictionary{{"\xEF\xBC\xA1", Value(1)}, {"\xF0\x9F\x98\x80", Value(2)}, {"B", Value(3)}});
    // U+1F600 begins with the unit D83D, which is less than FF21, so it is written before it. In
    // UTF-8 the lead bytes F0 and EF would give the opposite order.
    EXPECT_EQ(writer.stringWithObject(keys), "{\"B\":3,\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\xA1\":1}");
}

TEST(JSONTest, DecimalNumbersKeepTheirDigits) {
    // Conversion to an integer cuts off the fraction, so -7.9 gives -7, and it stops at the ends
    // of the range, so 1e30 gives INT64_MAX. The last row has 39 digits, one more than can be
    // kept, and rounds up to 1 followed by 38 zeros. Negative zero loses its sign.
    const struct {
        std::string_view in;
        std::string out;
        double real;
        int64_t integer;
    } cases[] = {
        {"0.1", "0.1", 0.1, 0},
        {"-0.000", "0", 0, 0},
        {"12.5e1", "125", 125, 125},
        {"-7.9", "-7.9", -7.9, -7},
        {"9223372036854775807", "9223372036854775807", 9223372036854775807.0, INT64_MAX},
        {"-9223372036854775808", "-9223372036854775808", -9223372036854775808.0, INT64_MIN},
        {"1e30", "1" + std::string(30, '0'), 1e30, INT64_MAX},
        {"99999999999999999999999999999999999999.9", "1" + std::string(38, '0'), 1e38, INT64_MAX},
    };
    for (const auto& c : cases) {
        const auto d = Decimal::fromString(c.in);
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(d->string(), c.out) << c.in;
        EXPECT_EQ(d->doubleValue(), c.real) << c.in;
        EXPECT_EQ(d->integerValue(), c.integer) << c.in;
    }
    // These cover missing digits, text left over after the number and an exponent beyond the
    // range. Each gives no value rather than a zero.
    for (const std::string_view bad : {"", "-", ".", "1e", "1x", "1e+", "1e128000"})
        EXPECT_FALSE(Decimal::fromString(bad)) << bad;
    // Equality is by numeric value across the two number kinds, and the trailing zero does not
    // count.
    EXPECT_EQ(Value(dec("2.50")), Value(2.5));
    EXPECT_EQ(Value(dec("3")).toInteger(), 3);
}

// Plain decimals of up to 19 digits are read in one pass, everything else digit by digit: both
// readings give the same number, and its double is the one the C library reads from the text.
TEST(JSONTest, DecimalReadingsAgreeWhateverTheForm) {
    const struct {
        std::string_view plain, other;
    } same[] = {
        {"123.45", "12345e-2"},
        {"-0.0050", "-5E-3"},
        {"1200", "1.2e3"},
        {"9999999999999999999", "9.999999999999999999e18"},      // 19 digits: the one-pass reading
        {"12345678901234567890", "1.234567890123456789e19"},     // 20 digits: the general one
        {"0.000000000000000000000000001", "1e-27"},
        {".5", "5e-1"},
        {"7.", "0.7e1"},
        {"+42", "42e0"},
    };
    // The texts are compared as well as the values, so both forms must also end up with the same
    // printed digits.
    for (const auto& c : same) {
        EXPECT_EQ(dec(c.plain), dec(c.other)) << c.plain;
        EXPECT_EQ(dec(c.plain).string(), dec(c.other).string()) << c.plain;
    }
    // The list includes hard roundings: 9007199254740993 lies exactly between two doubles and goes
    // to the even one, 9007199254740992. The comparison is exact, so an error in the last bit
    // fails.
    for (const std::string_view text :
         {"0.1", "20.370", "-59.125", "9007199254740993", "123456789012345678", "0.30000000000000004", "1e22",
          "1e23", "1.7976931348623157e100", "0.000001234", "-3.14159265358979323846264338327950288"}) {
        // The view is copied into a string because strtod needs text that ends in a NUL.
        EXPECT_EQ(dec(text).doubleValue(), std::strtod(std::string(text).c_str(), nullptr)) << text;
    }
    // Below the smallest step the plain reading hands over to the rounding one.
    EXPECT_EQ(dec("0." + std::string(127, '0') + "15").string(), "0." + std::string(127, '0') + "2");
    // A second point is refused rather than ending the number there, and a sign, a point and an
    // exponent without a digit before it do not make a zero.
    EXPECT_FALSE(Decimal::fromString("1.2.3"));
    EXPECT_FALSE(Decimal::fromString("-.e1"));
}

}  // namespace
}  // namespace mv

/*
 * Checks the variant value type: containers nested in it copy by content, lenient readings convert
 * between types while checked ones refuse, and writing to the wrong type throws. The UUID text
 * form, the debug text and the fallback text of an error are held to exact results alongside. The
 * tests share no state, so they run in any order.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

using mv::Value;

TEST(Value, NestedContainersCopyDeeplyAndCompareByContent) {
    Value doc = Value::Dictionary{
        {"name", "Palette"},
        {"entries", Value::Array{1, 2.5, true, mv::Data{0xDE, 0xAD}}},
        {"inner", Value::Dictionary{{"n", nullptr}}},
    };
    Value copy = doc;
    // The write goes through the copy alone: its entries grow from 4 to 5 while doc keeps 4, so
    // nested arrays may not be shared visibly between copies.
    copy.dictionary()["entries"].append("more");
    EXPECT_EQ(doc["entries"].size(), 4u);
    EXPECT_EQ(copy["entries"].size(), 5u);
    EXPECT_NE(doc, copy);
    copy.dictionary()["entries"].array().pop_back();
    EXPECT_EQ(doc, copy);
    EXPECT_TRUE(doc["inner"]["n"].isNull());
    EXPECT_TRUE(doc["missing"]["deeper"].isNull());
    EXPECT_TRUE(doc["entries"][99].isNull());
}

TEST(Value, CheckedAndLenientReadings) {
    struct Case {
        Value value;
        bool asBool;
        int64_t asInteger;
        double asReal;
    };
    // Edge rows: -2.75 truncates toward zero to -2, "YES" is true yet reads as the number 0, and
    // 1e300 is clamped to INT64_MAX.
    const Case cases[] = {
        {Value(true), true, 1, 1.0},
        {Value(42), true, 42, 42.0},
        {Value(-2.75), true, -2, -2.75},
        {Value("17"), true, 17, 17.0},
        {Value("YES"), true, 0, 0.0},
        {Value("x"), false, 0, 0.0},
        {Value(), false, 0, 0.0},
        {Value(1e300), true, INT64_MAX, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.debugDescription());
        EXPECT_EQ(c.value.toBool(), c.asBool);
        EXPECT_EQ(c.value.toInteger(), c.asInteger);
        EXPECT_DOUBLE_EQ(c.value.toReal(), c.asReal);
    }
    // Unlike toInteger, the checked reading converts nothing: another type gives a null pointer.
    EXPECT_EQ(Value("text").getInteger(), nullptr);
    EXPECT_EQ(*Value(7).getInteger(), 7);
    EXPECT_EQ(Value(3), Value(3.0));
    EXPECT_NE(Value(1), Value(true));
}

TEST(Value, MutatingTheWrongTypeThrowsTheNamedException) {
    Value s("text");
    try {
        s.array();
        // FAIL returns from the test, so a call that does not throw cannot pass unnoticed.
        FAIL() << "expected an exception";
    } catch (const mv::Exception& e) {
        EXPECT_EQ(e.name(), mv::kInvalidArgumentException);
    }
    Value n;
    // A null value turns into a dictionary on its first keyed write, where text would not become
    // an array.
    n.set("k", 1);
    EXPECT_TRUE(n.isDictionary());
}

TEST(Value, UuidTextRoundTripsAndRejectsMalformedText) {
    const mv::Uuid u = mv::Uuid::generate();
    const std::string text = u.string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(mv::Uuid::fromString(text), u);
    EXPECT_NE(mv::Uuid::generate(), u);
    // The last three are 36 characters long, so length alone cannot reject them: one lacks
    // hyphens, one ends in G, one has a plus for a hyphen.
    for (const char* bad : {"", "not-a-uuid", "0123456789ABCDEF0123456789ABCDEF0123",
                            "01234567-89AB-CDEF-0123-456789ABCDEG", "01234567+89AB-CDEF-0123-456789ABCDEF"})
        EXPECT_FALSE(mv::Uuid::fromString(bad).has_value()) << bad;
}

TEST(Value, DebugDescriptionIsReadable) {
    const Value v = Value::Dictionary{{"a", Value::Array{1, "two"}}, {"b", mv::Data{1, 2, 3, 4, 5}}};
    EXPECT_EQ(v.debugDescription(), "{\n    \"a\" = (\n        1,\n        \"two\"\n    );\n    \"b\" = <01020304 05>;\n}");
}

TEST(Error, DescriptionFallsBackToDomainAndCode) {
    EXPECT_EQ(mv::Error::withDescription("D", 3, "broken").localizedDescription(), "broken");
    EXPECT_EQ(mv::Error("SQLite", 11).localizedDescription(),
              "The operation couldn't be completed. (SQLite error 11.)");
}

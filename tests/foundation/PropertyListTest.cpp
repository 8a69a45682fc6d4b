/*
 * Converts values to property list bytes and back, in binary and XML, and checks the results and
 * the reported errors. The round trips compare whole values, so a changed type or a lost nested
 * element fails them. Damaged input is made by cutting good bytes short or by leaving XML
 * unclosed. A separate group reads only the strings out of a list, without comparing the rest of
 * its structure.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"

namespace mv {
namespace {

TEST(PropertyListTest, PlainValuesRoundTripInBothFormats) {
    const Value value(Value::Dictionary{
        {"text", Value("Grüße")},
        {"int", Value(-5)},
        {"big", Value(int64_t{1} << 40)},
        {"real", Value(0.5)},
        {"flag", Value(true)},
        {"data", Value(Data{0, 255})},
        {"date", Value(Date{-86400})},
        {"later", Value(Date{3600})},
        {"list", Value(Value::Array{Value(1), Value(Value::Dictionary{})})},
    });
    for (PropertyListFormat format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        const auto bytes = dataFromPropertyList(value, format);
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(propertyListFromData(*bytes), value);
    }
    // Binary lists keep fractions of seconds, on both sides of the reference date.
    for (double seconds : {-86400.25, 12.5}) {
        const Value date(Value::Array{Value(Date{seconds})});
        EXPECT_EQ(propertyListFromData(*dataFromPropertyList(date, PropertyListFormat::Binary)), date) << seconds;
    }
}

TEST(PropertyListTest, WhatAListCannotHoldOrDamagedBytesGiveErrors) {
    Error error;
    // One empty Value nested in an array is enough to make the whole conversion fail.
    EXPECT_FALSE(dataFromPropertyList(Value(Value::Array{Value()}), PropertyListFormat::Binary, &error));
    EXPECT_EQ(error.domain, kPropertyListErrorDomain);
    // 1e12 seconds is more than 31,000 years from the reference date.
    EXPECT_FALSE(dataFromPropertyList(Value(Date{1e12}), PropertyListFormat::Binary, &error));

    const auto good = *dataFromPropertyList(Value(Value::Array{Value("x"), Value(1)}), PropertyListFormat::Binary);
    // Tries no bytes at all, just the eight of the "bplist00" header, and a list missing only its
    // last byte, which cuts into the trailer.
    for (size_t length : {size_t{0}, size_t{8}, good.size() - 1}) {
        const Data cut(good.begin(), good.begin() + long(length));
        EXPECT_FALSE(propertyListFromData(cut, &error)) << length;
    }
    const std::string xml = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
    EXPECT_FALSE(propertyListFromData(Data(xml.begin(), xml.end()), &error));
}

// Every string of a list as the text it stands for, whichever way the list keeps it: UTF-16 in a
// binary list, escapes in an XML one, keys too, and a keyed archive's references left alone.
TEST(PropertyListTest, EveryStringOfAListComesOutDecoded) {
    // The dash and é are outside ASCII, which exercises UTF-16 in the binary form, while the
    // ampersand needs an escape in XML.
    const Value value(Value::Dictionary{{"$objects", Value(Value::Array{Value("Foto – Café.jpg"), Value("a & b.jpg")})},
                                        {"plain", Value(Value::Array{Value("x.jpg"), Value(2)})}});
    // Holds keys as well as values, but not the number 2.
    const std::set<std::string> expected{"$objects", "Foto – Café.jpg", "a & b.jpg", "plain", "x.jpg"};
    for (PropertyListFormat format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        const auto bytes = dataFromPropertyList(value, format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(stringsInPropertyList(*bytes), expected);
    }
    // The escaped text &lt;b&gt; &amp; c must come out as "<b> & c", and the CF$UID reference must
    // not make the read fail.
    const std::string archive = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$top</key><dict><key>root</key>"
                                "<dict><key>CF$UID</key><integer>1</integer></dict></dict><key>$objects</key><array>"
                                "<string>$null</string><string>&lt;b&gt; &amp; c</string></array></dict></plist>";
    const auto strings = stringsInPropertyList(Data(archive.begin(), archive.end()));
    ASSERT_TRUE(strings);
    EXPECT_TRUE(strings->contains("<b> & c"));
    const std::string torn = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
    // Starts out fresh, so the domain checked below can only come from this failed call.
    Error error;
    EXPECT_FALSE(stringsInPropertyList(Data(torn.begin(), torn.end()), &error));
    EXPECT_EQ(error.domain, kPropertyListErrorDomain);
}

}  // namespace
}  // namespace mv

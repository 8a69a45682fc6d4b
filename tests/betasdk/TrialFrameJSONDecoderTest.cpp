/*
 * Feeds short JSON texts to the decoder and checks the objects that come back, or the error when a
 * text is refused. Most checks use a new decoder per text and unpack the first member of an array
 * for comparison. Others keep one decoder across calls to see what it holds between them: its
 * cache, its options and its parse state. A bad document gives a null object and an error, whereas
 * a bad argument or a call after freeParseState() raises an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "platform/foundation/Exception.h"

using namespace mv::betasdk;

namespace {

// A refused text leaves object null and error filled. The object stays usable although the decoder
// that made it is gone by then.
struct Decoded {
    JXRef object;
    mv::Error error;
    std::string message() const { return error.localizedDescription(); }
};

Decoded decode(std::string_view text, uint32_t options = 0) {
    TrialFrameJSONDecoder decoder(options);
    Decoded d;
    // The length goes along with the pointer, so the text needs no terminator and can be cut at
    // any byte.
    d.object = decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &d.error);
    return d;
}

// Only for texts known to give a non-empty array: after a refusal, or for a dictionary, the cast
// yields null and is dereferenced. The returned reference keeps the member alive once the array is
// gone.
JXRef first(const Decoded& d) {
    return std::dynamic_pointer_cast<TrialFrameJXArray>(d.object)->objectAtIndex(0);
}

// The reference cast throws std::bad_cast for another type, which fails the test. The result
// refers into the object, so with a temporary JXRef it is valid only until the end of the full
// expression.
const JXNumber& number(const JXRef& o) { return dynamic_cast<const JXNumber&>(*o); }
std::string text(const JXRef& o) { return dynamic_cast<const JXString&>(*o).utf8(); }

const std::string kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

}  // namespace

// How a text ends decides which error comes first. "1 " and "null " carry a space that finishes
// the token, so they get as far as the check for a top-level '[' or '{', while "[1" stops inside
// the number and reports that. An empty text and one of white space alone also differ in their
// message.
TEST(TrialFrameJSONDecoder, RefusesBadDocumentsWithTheFirstErrorOfTheCall) {
    struct Case {
        std::string text;
        uint32_t options;
        std::string message;
    };
    // "[01]" reads as 0 followed by 1, hence the same message as "[1 2]". 18446744073709551616 is
    // 2^64, one above the unsigned maximum, and -9223372036854775809 is one below the signed
    // minimum. C0 80 is an overlong zero and ED A0 80 an encoded surrogate. E2 82 begins a
    // three-byte character that the buffer cuts off, an error even when replacement is on.
    const Case cases[] = {
        {"", 0, "Reached the end of the buffer."},
        {"  \n ", 0, kUnexpectedToken},
        {"1 ", 0, "Expected either '[' or '{'."},
        {"\"s\"", 0, "Expected either '[' or '{'."},
        {"null ", 0, "Expected either '[' or '{'."},
        {"[1] x", 0, "A valid JSON object was parsed but there were additional non-white-space characters remaining."},
        {"[1,]", 0, "Unexpected ']'."},
        {"[,1]", 0, "Unexpected ','."},
        {"[1 2]", 0, "Unexpected value."},
        {"[1:2]", 0, "Expected a comma or a ']', not ':'"},
        {"[1,:]", 0, "Expected a value, not ':'"},
        {"[}", 0, "Expected a value or a ']', not '}'"},
        {"{\"a\":1,}", 0, "Unexpected '}'."},
        {"{\"a\" 1}", 0, "Expected ':'."},
        {"{\"a\":}", 0, "Expected a value or a '}', not '}'"},
        {"{\"a\":1 \"b\":2}", 0, "Unexpected string."},
        {"{1:2}", 0, "Expected a \"STRING\" or a '}', not '1'"},
        {"{,}", 0, "Unexpected ','."},
        {"[true", 0, kUnexpectedToken},
        {"[tru]", 0, kUnexpectedToken},
        {"[1", 0, "Invalid number."},
        {"[01]", 0, "Unexpected value."},
        {"[-]", 0, "Invalid number."},
        {"[1.]", 0, "Invalid number."},
        {"[1e+]", 0, "Invalid number."},
        {"[18446744073709551616]", 0,
         "The value '18446744073709551616' exceeded the maximum value that could be represented: 18446744073709551615."},
        {"[-9223372036854775809]", 0,
         "The value '-9223372036854775809' exceeded the minimum value that could be represented: -9223372036854775808."},
        {"[1e400]", 0, "The value '1e400' could not be represented as a 'double' due to overflow."},
        {"[1e-400]", 0, "The value '1e-400' could not be represented as a 'double' due to underflow."},
        {"[\"abc", 0, "Invalid string."},
        {"[\"a\tb\"]", 0, "Invalid character < 0x20 found in string: 0x09."},
        {"[\"\\x\"]", 0, "Invalid escape sequence found in \"\" string."},
        {"[\"\\u12G4\"]", 0,
         "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected [0-9a-fA-F]."},
        {"[\"\\u0000\"]", 0, "Illegal \\u Unicode escape sequence."},
        {"[\"\\udc00\"]", 0, "Illegal \\u Unicode escape sequence."},
        {"[\"\\ud83dx\"]", 0,
         "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence."},
        {"[\"\\ud83d\\u0041\"]", 0, "Illegal \\u Unicode escape sequence."},
        {"[\"\\ufffe\"]", 0, "Illegal \\u Unicode escape sequence."},
        {"[\"\xC0\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string."},
        {"[\"\xED\xA0\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string."},
        {"[\"\xE2\x82", 0, "End of buffer reached while parsing UTF8 in \"\" string."},
        {"[\"\xE2\x82", JXParseOptionReplaceBadUnicode, "End of buffer reached while parsing UTF8 in \"\" string."},
        {"[1] // note", 0,
         "A valid JSON object was parsed but there were additional non-white-space characters remaining."},
        {"[1, // cut", JXParseOptionAllowComments, kUnexpectedToken},
        {"[1, /* open", JXParseOptionAllowComments, kUnexpectedToken},
        {"[1 /x 2]", JXParseOptionAllowComments, kUnexpectedToken},
        {"[1,\xE2\x80\xA8 2]", 0, kUnexpectedToken},
        {"[1,\f2]", 0, kUnexpectedToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Decoded d = decode(c.text, c.options);
        EXPECT_EQ(d.object, nullptr);
        // Domain and code are the same for every refusal here, so only the message tells the cases
        // apart.
        EXPECT_EQ(d.error.domain, "JXErrorDomain");
        EXPECT_EQ(d.error.code, -1);
        EXPECT_EQ(d.message(), c.message);
    }
}

TEST(TrialFrameJSONDecoder, AcceptsWhatTheOptionsAllow) {
    struct Case {
        std::string text;
        uint32_t options;
        std::string description;
    };
    // Descriptions show true and false as 1 and 0, and an empty string as nothing, hence the ", ,"
    // below. E2 80 A8 is U+2028 and C2 85 is U+0085. The space after each also ends the C++ hex
    // escape, which would otherwise swallow the digit that follows.
    const Case cases[] = {
        {"[]", 0, "()"},
        {"{}", 0, "{}"},
        {"[1] \t\r\n", 0, "(1)"},
        {"[1] x", JXParseOptionAllowTrailingText, "(1)"},
        {"[1] // note", JXParseOptionAllowComments, "(1)"},
        {"[1, /* two\n */ 2 // three\r\n]", JXParseOptionAllowComments, "(1, 2)"},
        {"[1,\xE2\x80\xA8 2,\xC2\x85 3]", JXParseOptionUnicodeLineBreaks, "(1, 2, 3)"},
        {"[true,false,null,\"\",{\"k\":[]}]", 0, "(1, 0, <null>, , {k = ()})"},
        {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", 0, "(\"\\/\b\f\n\r\t)"},
        {"[\"\x7F\"]", 0, "(\x7F)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Decoded d = decode(c.text, c.options);
        // The next line dereferences the object, so a refusal has to end the test here.
        ASSERT_NE(d.object, nullptr) << d.message();
        EXPECT_EQ(d.object->description(), c.description);
    }
}

TEST(TrialFrameJSONDecoder, NumbersKeepTheirKind) {
    EXPECT_EQ(number(first(decode("[18446744073709551615]"))).unsignedLongLongValue(), UINT64_MAX);
    // Integers are signed ("q") up to INT64_MAX and become unsigned ("Q") only above it.
    EXPECT_EQ(number(first(decode("[18446744073709551615]"))).objCType(), "Q");
    EXPECT_EQ(number(first(decode("[9223372036854775807]"))).objCType(), "q");
    EXPECT_EQ(number(first(decode("[-9223372036854775808]"))).longLongValue(), INT64_MIN);
    // An integer has no negative zero, so "-0" must become a double to keep its sign. The
    // reference is held in a variable because two statements use it.
    const JXRef minusZero = first(decode("[-0]"));
    EXPECT_EQ(number(minusZero).objCType(), "d");
    EXPECT_TRUE(std::signbit(number(minusZero).doubleValue()));
    EXPECT_EQ(number(first(decode("[1.5e3]"))).doubleValue(), 1500.0);
    EXPECT_EQ(number(first(decode("[1]"))).objCType(), "q");
    // The fraction alone makes this a double, although the value is whole.
    EXPECT_EQ(number(first(decode("[1.0]"))).objCType(), "d");
    // These compare pointers: true and null must be the shared objects, not merely equal ones.
    EXPECT_EQ(first(decode("[true]")), JXNumber::yes());
    EXPECT_EQ(first(decode("[null]")), JXNull::null());
}

// A decoder makes its objects in blocks of its own: kept documents outlive the decoder and the
// blocks go when their last object dies, on whichever thread that is (the sanitizers' leak and
// use checks watch the blocks).
TEST(TrialFrameJSONDecoder, DocumentsOutliveTheDecoderAndDieOnAnyThread) {
    std::vector<JXRef> kept;
    {
        TrialFrameJSONDecoder decoder;
        for (int i = 0; i < 300; ++i) {
            std::string text = "[";
            for (int j = 0; j < 50; ++j)
                text += std::to_string(i * 50 + j) + ".25,\"text number " + std::to_string(i * 50 + j) + "\",";
            text += "{\"last\":[" + std::to_string(i) + "]}]";
            const JXRef document = decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(text.data()), text.size());
            ASSERT_NE(document, nullptr);
            // Keeps documents 0, 7, 14, 21 and so on while the others die at once, so kept[3] is
            // document 21.
            if (i % 7 == 0) kept.push_back(document);
        }
    }
    const auto& array = dynamic_cast<const TrialFrameJXArray&>(*kept[3]);
    // The first number of document 21 is 1050.25. A quarter is exact in binary, so comparing for
    // equality is sound.
    EXPECT_EQ(number(array.objectAtIndex(0)).doubleValue(), 21 * 50 + 0.25);
    // Numbers and texts alternate, so index 99 is the text of j = 49: "text number 1099".
    EXPECT_EQ(text(array.objectAtIndex(99)), "text number " + std::to_string(21 * 50 + 49));
    // The thread destroys what array refers to, so array must not be used after this line. The
    // join makes the destruction finish before the test ends.
    std::thread([taken = std::move(kept)]() mutable { taken.clear(); }).join();
}

TEST(TrialFrameJSONDecoder, ReplacesBadUnicodeOnlyWhenAsked) {
    const uint32_t replace = JXParseOptionReplaceBadUnicode;
    EXPECT_EQ(text(first(decode("[\"\\u0000\"]", replace))), "\uFFFD");
    EXPECT_EQ(text(first(decode("[\"\\udc00\"]", replace))), "\uFFFD");
    EXPECT_EQ(text(first(decode("[\"\\ud83dx\"]", replace))), "\uFFFDx");
    EXPECT_EQ(text(first(decode("[\"\\ud83d\\u0041\"]", replace))), "\uFFFD");
    EXPECT_EQ(text(first(decode("[\"\\ud83d\\n\"]", replace))), "\uFFFD\n");
    // The two bad bytes together become a single replacement character.
    EXPECT_EQ(text(first(decode("[\"a\xC0\x80z\"]", replace))), "a\uFFFDz");
    // A valid pair needs no option: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(text(first(decode("[\"\\ud83d\\ude00\"]"))), "\U0001F600");
    EXPECT_EQ(text(first(decode("[\"caf\xC3\xA9 \\u00e9\"]"))), "caf\xC3\xA9 \xC3\xA9");
    // A long escaped string outgrows the token buffer's 2,048 bytes in the call's frame.
    std::string long_(5000, 'a');
    EXPECT_EQ(text(first(decode("[\"\\t" + long_ + "\"]"))), "\t" + long_);
}

TEST(TrialFrameJSONDecoder, ErrorsCarryLineAndIndex) {
    const Decoded d = decode("[1,\n  x]");
    EXPECT_EQ(d.message(), kUnexpectedToken);
    // Lines count from 1, while the index counts bytes from 0 at the start of the whole text: '[',
    // '1', ',', the line feed and two spaces put the x at 6.
    EXPECT_EQ(d.error.userInfo.at("JXLineNumberKey").toInteger(), 2);
    EXPECT_EQ(d.error.userInfo.at("JXAtIndexKey").toInteger(), 6);
}

TEST(TrialFrameJSONDecoder, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
    // Exactly the allowed depth must still pass.
    const std::string ok = std::string(JXMaximumNestingDepth, '[') + std::string(JXMaximumNestingDepth, ']');
    EXPECT_NE(decode(ok).object, nullptr);
    const std::string deep(200000, '[');
    // None of the brackets is closed, yet the depth error must come before one about the end of
    // the text, because the decoder gives up at the first level too many.
    const Decoded d = decode(deep);
    EXPECT_EQ(d.object, nullptr);
    EXPECT_EQ(d.message(), "Nesting deeper than 1024 levels.");
}

TEST(TrialFrameJSONDecoder, CacheHandsOutTheSameObjectsAcrossCallsUntilCleared) {
    TrialFrameJSONDecoder decoder;
    const std::string doc = R"([["colour", 42, 0.5], ["colour", 42, 0.5]])";
    auto parse = [&] {
        return std::dynamic_pointer_cast<TrialFrameJXArray>(
            decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
    };
    auto member = [](const std::shared_ptr<TrialFrameJXArray>& a, size_t i, size_t j) {
        return std::dynamic_pointer_cast<TrialFrameJXArray>(a->objectAtIndex(i))->objectAtIndex(j);
    };
    // Both results stay held for the rest of the test, as the checks below compare object
    // addresses.
    const auto a = parse();
    const auto b = parse();
    for (size_t j = 0; j < 3; ++j) {
        // Equal members are one object within a document, and the next line asks the same across
        // two calls.
        EXPECT_EQ(member(a, 0, j), member(a, 1, j));
        EXPECT_EQ(member(a, 0, j), member(b, 0, j));
    }
    decoder.clearCache();
    // Since a still owns the old string, its address cannot be reused, so a different pointer
    // proves that a new object was made.
    EXPECT_NE(member(parse(), 0, 0), member(a, 0, 0));
}

// A decoder made after another ended takes over its state: the options are the new decoder's
// own, and two decoders alive at once keep apart.
TEST(TrialFrameJSONDecoder, ADecoderPerDocumentKeepsItsOwnOptions) {
    const std::string plain = R"(["colour", 42])", commented = "[\"colour\", /* note */ 42]";
    // Hides the helper of the same name, because here the caller chooses which decoder parses.
    auto decode = [](TrialFrameJSONDecoder& decoder, const std::string& text) {
        return decoder.objectWithUTF8String(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    {
        TrialFrameJSONDecoder withComments(JXParseOptionAllowComments);
        ASSERT_NE(decode(withComments, commented), nullptr);
    }
    {
        TrialFrameJSONDecoder strict;
        // Would succeed if the comment option of the decoder that just ended had been carried
        // over.
        EXPECT_EQ(decode(strict, commented), nullptr);
        TrialFrameJSONDecoder other(JXParseOptionAllowComments);
        EXPECT_NE(decode(other, commented), nullptr);
        // strict has just refused a text and must still parse the next one.
        const JXRef a = decode(strict, plain), b = decode(other, plain);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->description(), b->description());
    }
    // Each round ends one decoder and starts the next, so a result spoiled by inherited state
    // would show from the second round on.
    for (int i = 0; i < 3; ++i) {
        TrialFrameJSONDecoder fresh;
        EXPECT_EQ(decode(fresh, plain)->description(), "(colour, 42)") << i;
    }
}

TEST(TrialFrameJSONDecoder, MutableCallsBuildMutableCollections) {
    TrialFrameJSONDecoder decoder;
    const std::string doc = R"({"list":[1]})";
    auto d = std::dynamic_pointer_cast<TrialFrameJXDictionary>(
        decoder.mutableObjectWithUTF8String(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
    ASSERT_TRUE(d && d->isMutable());
    auto list = std::dynamic_pointer_cast<TrialFrameJXArray>(d->objectForKey("list"));
    // The nested list has to be mutable too, not just the outer dictionary. The null object counts
    // as a member like any other.
    list->addObject(JXNull::null());
    d->setObject(JXString::make("v"), JXString::make("k"));
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(list->count(), 2u);
}

TEST(TrialFrameJSONDecoder, ArgumentChecksAndTheFreedState) {
    // Returns the reason of the exception, or an empty string when none was raised, so a missing
    // check shows up as a mismatch. Exceptions of other types pass through and fail the test.
    auto raised = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const mv::Exception& e) {
            return e.reason();
        }
        return std::string();
    };
    EXPECT_EQ(raised([] { TrialFrameJSONDecoder d(16); }), "Invalid parse options.");
    TrialFrameJSONDecoder decoder;
    // The pointer is checked before the length, so a null text of length 0 is an argument error
    // and not an empty document.
    EXPECT_EQ(raised([&] { decoder.objectWithUTF8String(nullptr, 0); }), "The string argument is NULL.");
    EXPECT_EQ(raised([&] { decoder.objectWithData(nullptr); }), "The jsonData argument is NULL.");
    mv::Data empty;
    mv::Error error;
    // Data that exists but is empty passes the argument check and is refused by the parser,
    // through the error and not an exception.
    EXPECT_EQ(decoder.objectWithData(&empty, &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), "Reached the end of the buffer.");
    // After this the decoder cannot parse again: the call below raises an exception even though
    // its argument was accepted before. The destructor still runs at the end of the test.
    decoder.freeParseState();
    EXPECT_EQ(raised([&] { decoder.objectWithData(&empty); }), "parseState is NULL.");

    const mv::Data body{'{', '"', 'a', '"', ':', '1', '}'};
    // This route takes only the data, so the freed decoder above plays no part in it.
    EXPECT_EQ(NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(body)->description(), "{a = 1}");
}

/*
 * Runs two families of XML parsers over the same recorded replies and compares the records they
 * build. Each test goes through a helper, run for the first family and readWithTextReader for the
 * text reader, which parses in one call, checks that the delegate was called exactly once and
 * hands back a Recorder with the outcome. The families differ in ways callers can see: the first
 * leaves ids, counts and dates as text and reports a document type as an error, while the second
 * turns them into numbers and dates and ends such a document with an empty list. The recorded
 * replies are found through MV_SOURCE_DIR, which must be set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "online/twitter/WQTwitterLibXMLParser.h"
#include "online/twitter/WQTwitterXMLParser.h"

namespace mv {
namespace {

// Binary mode hands the parsers the file's bytes unchanged. A file that cannot be opened gives an
// empty string, which then shows up as a failed parse or missing records and not as an error here.
std::string fixture(const char* name) {
    std::ifstream in(std::string(std::getenv("MV_SOURCE_DIR")) + "/tests/online/corpus/twitter/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both callbacks raise the same counter, so one call in total means either success or failure,
// never both. Which of the two it was shows in whether objects or error is set.
struct Recorder : WQTwitterParserDelegate {
    int calls = 0;
    std::string identifier;
    int responseType = -1;
    std::optional<Value::Array> objects;
    std::optional<Error> error;
    void parsingSucceededForRequest(const std::string& id, int type, const Value::Array& parsed) override {
        ++calls;
        identifier = id;
        responseType = type;
        objects = parsed;
    }
    void parsingFailedForRequest(const std::string& id, int type, const Error& e) override {
        ++calls;
        identifier = id;
        responseType = type;
        error = e;
    }
};

// The recorder can be checked straight after the call because parsing and reporting are over when
// parserWithXML returns. The request type ends up inside the records, while the last argument is
// the response type the delegate is told.
template <typename P>
std::shared_ptr<Recorder> run(std::string_view xml, int requestType = 3) {
    auto recorder = std::make_shared<Recorder>();
    WQTwitterXMLParser::parserWithXML<P>(xml, recorder, "req-1", requestType, 0);
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_EQ(recorder->identifier, "req-1");
    return recorder;
}

TEST(TwitterParserTest, StatusesBecomeRecordsWithNestedUsers) {
    const auto r = run<WQTwitterStatusesParser>(fixture("statuses.xml"), 5);
    // The error is read only if the assertion fails, that is, when the parser has reported one in
    // place of the objects.
    ASSERT_TRUE(r->objects) << *r->error;
    const Value::Array& list = *r->objects;
    ASSERT_EQ(list.size(), 2u);
    const Value& first = list[0];
    // Ids stay text in this family, while truncated and protected become booleans.
    EXPECT_EQ(first["id"], Value("101"));
    EXPECT_EQ(first["text"], Value("Palette \"Sea\" & sand"));
    EXPECT_EQ(first["created_at"], Value("Tue Mar 01 12:00:00 +0000 2011"));
    EXPECT_EQ(first["truncated"], Value(false));
    EXPECT_EQ(first[kSourceAPIRequestTypeKey], Value(5));
    // Fields after the nested user go to the status again.
    EXPECT_EQ(first["source"], Value("wqtwitterengine"));
    EXPECT_EQ(first["user"]["screen_name"], Value("veltora"));
    EXPECT_EQ(first["user"]["protected"], Value(true));
    // Only the status itself is marked with the request type; the user nested in it is not.
    EXPECT_FALSE(first["user"].contains(kSourceAPIRequestTypeKey));
    EXPECT_EQ(list[1]["truncated"], Value(true));
    EXPECT_EQ(list[1]["user"]["protected"], Value(false));
    // Elements outside a record are not kept.
    EXPECT_FALSE(first.contains("statuses"));
}

TEST(TwitterParserTest, UsersCarryTheirStatusAndBothGetTheRequestType) {
    const auto r = run<WQTwitterUsersParser>(fixture("users.xml"), 2);
    ASSERT_TRUE(r->objects);
    ASSERT_EQ(r->objects->size(), 1u);
    const Value& user = (*r->objects)[0];
    EXPECT_EQ(user["name"], Value("Veltora"));
    EXPECT_EQ(user["protected"], Value(false));
    // Counts stay text too; the text reader gives the number 12 for the same file.
    EXPECT_EQ(user["followers_count"], Value("12"));
    EXPECT_EQ(user[kSourceAPIRequestTypeKey], Value(2));
    EXPECT_EQ(user["status"]["text"], Value("hello"));
    // Here the nested record is marked as well, unlike the user inside a status or the sender
    // inside a message.
    EXPECT_EQ(user["status"][kSourceAPIRequestTypeKey], Value(2));
}

TEST(TwitterParserTest, DirectMessagesNestSenderAndRecipient) {
    const auto r = run<WQTwitterMessagesParser>(fixture("direct_messages.xml"), 4);
    ASSERT_TRUE(r->objects);
    ASSERT_EQ(r->objects->size(), 1u);
    const Value& message = (*r->objects)[0];
    EXPECT_EQ(message["text"], Value("hi"));
    EXPECT_EQ(message["sender"]["screen_name"], Value("a"));
    EXPECT_EQ(message["recipient"]["following"], Value(true));
    // The date belongs to the message: leaving a nested sender or recipient must lead back to the
    // record around it.
    EXPECT_EQ(message["created_at"], Value("Tue Mar 01 12:00:00 +0000 2011"));
    EXPECT_EQ(message[kSourceAPIRequestTypeKey], Value(4));
    EXPECT_FALSE(message["sender"].contains(kSourceAPIRequestTypeKey));
}

TEST(TwitterParserTest, MiscellaneousRepliesGiveOneRecordOfEveryElement) {
    auto r = run<WQTwitterMiscParser>(fixture("friendship.xml"));
    ASSERT_TRUE(r->objects);
    ASSERT_EQ(r->objects->size(), 1u);
    // Comparing the whole dictionary also proves that nothing else was added, the request type
    // included.
    EXPECT_EQ((*r->objects)[0], Value(Value::Dictionary{{"friends", Value("true")}}));

    r = run<WQTwitterMiscParser>(fixture("misc.xml"));
    ASSERT_TRUE(r->objects);
    ASSERT_EQ(r->objects->size(), 1u);
    const Value& hash = (*r->objects)[0];
    // The two names differ only in the underscore and the hyphen, and only the underscore form
    // becomes a number here. In the text reader family it is the other way round.
    EXPECT_EQ(hash["remaining_hits"], Value(149));
    EXPECT_EQ(hash["remaining-hits"], Value("150"));
    EXPECT_TRUE(hash["hash"].isString());  // the root's own text: the blanks before its first child
    EXPECT_FALSE(hash.contains(kSourceAPIRequestTypeKey));
}

TEST(TwitterParserTest, EmptyListsAndBrokenRepliesAreReportedOnce) {
    // The element x lies outside any status and is dropped. The document is well formed, so this
    // is a success with no records and not a failure.
    auto r = run<WQTwitterStatusesParser>("<statuses type=\"array\"><x>1</x></statuses>");
    ASSERT_TRUE(r->objects);
    EXPECT_TRUE(r->objects->empty());

    const std::string statuses = fixture("statuses.xml");
    // Empty and blank input, plain text, a reply cut in half, crossed tags, a declared entity and
    // an undefined one must all fail. For the cut reply this also means that statuses completed
    // before the break are not handed over.
    for (const std::string& bad : {std::string(), std::string("  \n"), std::string("not xml"),
                                   statuses.substr(0, statuses.size() / 2), std::string("<a><b></a>"),
                                   std::string("<!DOCTYPE s [<!ENTITY e \"x\">]><statuses>&e;</statuses>"),
                                   std::string("<statuses>&undefined;</statuses>")}) {
        r = run<WQTwitterStatusesParser>(bad);
        EXPECT_FALSE(r->objects) << bad;
        ASSERT_TRUE(r->error) << bad;
        EXPECT_EQ(r->error->domain, kXMLParserErrorDomain);
        EXPECT_NE(r->error->code, 0) << bad;
        EXPECT_FALSE(r->error->localizedDescription().empty());
    }
    // Apart from its declaration this document is well formed, so the declaration alone causes the
    // refusal, before the file it names could matter.
    r = run<WQTwitterStatusesParser>("<!DOCTYPE s SYSTEM \"file:///etc/passwd\"><statuses/>");
    EXPECT_EQ(r->error->localizedDescription(), "Document type declarations are not accepted");

    // A delegate that is gone hears nothing, and nothing breaks.
    auto gone = std::make_shared<Recorder>();
    // The weak pointer has expired by the time the parser gets it; parsing still runs and returns
    // a parser that can be asked for its objects.
    std::weak_ptr<WQTwitterParserDelegate> weak = gone;
    gone.reset();
    EXPECT_EQ(WQTwitterXMLParser::parserWithXML<WQTwitterUsersParser>("<users/>", weak, "x", 0, 0)->parsedObjects().size(), 0u);
}

// The counterpart of run for the text reader family. The response type 4 differs from the request
// types used in these tests' 5, 3 and the like, except where noted by the caller, so a mix-up of
// the two shows.
template <typename P>
std::shared_ptr<Recorder> readWithTextReader(std::string_view xml, int requestType = 3) {
    auto recorder = std::make_shared<Recorder>();
    EXPECT_TRUE((WQTwitterLibXMLParser::parserWithXML<P>(xml, recorder, "req-2", requestType, 4, "http://127.0.0.1/")));
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_EQ(recorder->responseType, 4);
    return recorder;
}

TEST(TwitterParserTest, TheTextReaderFamilyTypesValuesAsItReadsThem) {
    const auto statuses = readWithTextReader<WQTwitterStatusesLibXMLParser>(fixture("statuses.xml"), 5);
    ASSERT_TRUE(statuses->objects);
    ASSERT_EQ(statuses->objects->size(), 2u);
    const Value& first = (*statuses->objects)[0];
    // Typed during reading: the same file gave the text "101" in the other family.
    EXPECT_EQ(first["id"], Value(101));
    EXPECT_EQ(first["text"], Value("Palette \"Sea\" & sand"));
    // 1298980800 seconds is 1 March 2011, 12:00:00 UTC, the moment the other family leaves as "Tue
    // Mar 01 12:00:00 +0000 2011".
    EXPECT_EQ(first["created_at"], Value(Date::fromUnixSeconds(1298980800)));
    EXPECT_EQ(first["truncated"], Value(false));
    EXPECT_EQ(first["source"], Value("wqtwitterengine"));
    EXPECT_EQ(first[kSourceAPIRequestTypeKey], Value(5));
    EXPECT_EQ(first["user"]["id"], Value(7));
    EXPECT_EQ(first["user"]["protected"], Value(true));
    // A missing key reads as null, so the nested user carries no request type in this family
    // either.
    EXPECT_TRUE(first["user"][kSourceAPIRequestTypeKey].isNull());

    const auto users = readWithTextReader<WQTwitterUsersLibXMLParser>(fixture("users.xml"));
    ASSERT_TRUE(users->objects);
    ASSERT_EQ(users->objects->size(), 1u);
    EXPECT_EQ((*users->objects)[0]["followers_count"], Value(12));
    EXPECT_EQ((*users->objects)[0]["protected"], Value(false));
    EXPECT_EQ((*users->objects)[0]["name"], Value("Veltora"));

    const auto messages = readWithTextReader<WQTwitterMessagesLibXMLParser>(fixture("direct_messages.xml"), 6);
    ASSERT_TRUE(messages->objects);
    ASSERT_EQ(messages->objects->size(), 1u);
    const Value& message = (*messages->objects)[0];
    EXPECT_EQ(message["id"], Value(9));
    EXPECT_EQ(message["sender"]["id"], Value(1));
    EXPECT_EQ(message["recipient"]["screen_name"], Value("b"));
    EXPECT_EQ(message[kSourceAPIRequestTypeKey], Value(6));

    const auto hash = readWithTextReader<WQTwitterMiscLibXMLParser>(fixture("misc.xml"));
    ASSERT_TRUE(hash->objects);
    ASSERT_EQ(hash->objects->size(), 1u);
    // The hyphen form is the number here and the underscore form stays text, the reverse of the
    // other family.
    EXPECT_EQ((*hash->objects)[0]["remaining-hits"], Value(150));
    EXPECT_EQ((*hash->objects)[0]["remaining_hits"], Value("149"));

    // Escaped angle brackets come back, an element with text becomes a one-entry map, an empty
    // element gives nothing.
    const auto other = readWithTextReader<WQTwitterMiscLibXMLParser>("<authorized>&amp;LT;b&amp;gt;</authorized>");
    ASSERT_TRUE(other->objects);
    ASSERT_EQ(other->objects->size(), 1u);
    // Two steps lead here: XML turns each &amp; into &, which leaves "&LT;b&gt;", and the parser
    // then replaces these by brackets, the upper-case LT as well as the lower-case gt.
    EXPECT_EQ((*other->objects)[0]["authorized"], Value("<b>"));
    EXPECT_TRUE(readWithTextReader<WQTwitterStatusesLibXMLParser>("<statuses><status/></statuses>")->objects->empty());
    // A document type ends the scan: its entities are never expanded.
    const auto declared = readWithTextReader<WQTwitterStatusesLibXMLParser>(
        "<!DOCTYPE s [<!ENTITY a \"aaaa\">]><statuses><status><id>&a;</id></status></statuses>");
    // The delegate still hears of a success, with an empty list, where the other family reports an
    // error for a document type.
    EXPECT_TRUE(declared->objects->empty());
}

// A record of thousands of fields in reverse order, with repeated fields around and inside its
// nested user: every field is kept under its name and the later of a repeated one wins, in both
// families of parser.
TEST(TwitterParserTest, LargeRecordsKeepEveryFieldAndTheLaterOfARepeatedOne) {
    std::string fields;
    // Counting down puts the names in reverse order, from f3000 to f1, so the parsers cannot rely
    // on fields arriving sorted.
    for (int i = 3000; i > 0; --i) {
        const std::string name = "f" + std::to_string(i);
        fields += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
    }
    const std::string xml = "<statuses><status><text>first</text>" + fields +
                            "<user><name>a</name><name>b</name></user><text>second</text></status></statuses>";
    const auto events = run<WQTwitterStatusesParser>(xml);
    const auto reader = readWithTextReader<WQTwitterStatusesLibXMLParser>(xml);
    for (const Recorder* r : {events.get(), reader.get()}) {
        ASSERT_TRUE(r->objects);
        ASSERT_EQ(r->objects->size(), 1u);
        const Value& status = (*r->objects)[0];
        // 3000 numbered fields plus text, user and the request type make 3003; the repeated text
        // counts once.
        EXPECT_EQ(status.size(), 3003u);  // the fields, text, user and the request type
        EXPECT_EQ(status["f1"], Value("1"));
        EXPECT_EQ(status["f3000"], Value("3000"));
        EXPECT_EQ(status["text"], Value("second"));
        // The whole user is compared, so the earlier name "a" must be gone and no request type
        // added.
        EXPECT_EQ(status["user"], Value(Value::Dictionary{{"name", Value("b")}}));
    }
}

}  // namespace
}  // namespace mv

// The micro-blog REST client and the signed token fetches end to end against the loopback
// stand-in, which checks Basic credentials, body pairs and HMAC-SHA1 signatures by itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RunLoopSpin.h"
#include "StandIn.h"
#include "online/Base64.h"
#include "online/oauth/OADataFetcher.h"
#include "online/twitter/WQTwitterEngine.h"
#include "online/twitter/WQTwitterXMLParser.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {
namespace {

// Turns the delegate calls into short texts in the order they arrive, so that a test can compare a
// whole sequence at once. The finished flag is what awaitFinish() waits for; nothing here resets
// it, so a test that sends a second request must clear it first.
struct Recorder : WQTwitterEngineDelegate {
    void requestSucceeded(const std::string&) override { calls.push_back("succeeded"); }
    void requestFailed(const std::string&, const Error& error) override {
        calls.push_back("failed " + error.domain + " " + std::to_string(error.code));
    }
    void connectionFinished(const std::string&) override {
        calls.push_back("finished");
        finished = true;
    }
    void statusesReceived(const Value::Array& statuses, const std::string&) override {
        calls.push_back("statuses " + std::to_string(statuses.size()));
        received = statuses;
    }
    std::vector<std::string> calls;
    Value::Array received;
    bool finished = false;
};

// A value that is not a string reads as "", while an index past the end throws from at() and fails
// the test.
std::string stringField(const Value::Array& records, size_t index, const std::string& key) {
    const std::string* text = records.at(index)[key].getString();
    return text ? *text : "";
}

class TwitterEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::ensureApplication();
        setenv(kTwitterAPIURLVariable, standIn.url().c_str(), 1);
        engine = WQTwitterEngine::twitterEngineWithDelegate(recorder);
        engine->setUsernamePassword("alice", "s3cret");
    }
    void TearDown() override { unsetenv(kTwitterAPIURLVariable); }
    // The callbacks need a turning run loop, so this spins and does not block. On a timeout the
    // ASSERT leaves only this helper, and the calling test goes on.
    void awaitFinish() { ASSERT_TRUE(spinUntil([&] { return recorder->finished; })); }

    test::StandIn standIn{"twitter.py"};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WQTwitterEngine> engine;
};

// The limit is 140 UTF-16 units of the plain text, applied before the percent encoding: 141
// letters arrive as 140. A space is expected as %20 and a plus sign as %2B, so that neither can be
// mistaken for the other when the form is decoded.
TEST_F(TwitterEngineTest, StatusUpdatesAreCutEncodedAndSentInQueryAndBody) {
    // After 139 letters this makes 141 units. A cut at 140 would keep half of the pair, so the
    // expected text has 139 letters.
    const std::string emoji = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units
    struct Row {
        std::string status;
        std::string sent;  // the status as the stand-in must read it back
        std::string encoded;  // the body's "status" value
    } rows[] = {
        {std::string(141, 'a'), std::string(140, 'a'), std::string(140, 'a')},
        {std::string(140, 'b'), std::string(140, 'b'), std::string(140, 'b')},
        {"a b&c+d", "a b&c+d", "a%20b%26c%2Bd"},
        {"it's (fine)!*~", "it's (fine)!*~", "it's%20(fine)!*~"},
        // The cut would fall inside the pair: the whole character goes.
        {std::string(139, 'c') + emoji, std::string(139, 'c'), std::string(139, 'c')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // The rows share one recorder. Without this reset awaitFinish() would return at once on
        // the second row, before its reply. The call list is left to grow, which is why only its
        // last entry is checked below.
        recorder->finished = false;
        recorder->received.clear();
        // The outer optional tells whether the completion ran at all, the inner one holds its
        // error; an empty inner value is success.
        std::optional<std::optional<Error>> outcome;
        engine->sendUpdate(row.status, 0, [&](const std::optional<Error>& error) { outcome = error; });
        awaitFinish();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->has_value());
        // Copied, because problems() on the next line reads the records again and may make the
        // vector move its elements.
        const QJsonObject record = standIn.records().back();
        EXPECT_EQ(standIn.problems(), "");
        // The status travels twice, in the query and in the body, and only the body adds the
        // source.
        EXPECT_EQ(record["path"].toString().toStdString(), "/statuses/update.xml?status=" + row.encoded);
        EXPECT_EQ(record["body"].toString().toStdString(), "status=" + row.encoded + "&source=wqtwitterengine");
        ASSERT_EQ(recorder->received.size(), 1u);
        // This text comes back through the reply and the XML parser, so it checks the decoded
        // status and not just the bytes sent.
        EXPECT_EQ(stringField(recorder->received, 0, "text"), row.sent);
        EXPECT_EQ(recorder->calls.back(), "finished");
    }
}

TEST_F(TwitterEngineTest, PostWithoutParametersSendsTheSourceAlone) {
    ASSERT_TRUE(engine->deleteUpdate(1001));
    awaitFinish();
    // With no parameters before it the source follows a question mark, where the status update has
    // "&source=". The comparison is exact, so a change to how the body is joined shows up here.
    EXPECT_EQ(standIn.records().back()["body"].toString().toStdString(), "?source=wqtwitterengine");
    EXPECT_EQ(standIn.problems(), "");
    // The order matters: the good HTTP status is told first, then the parsed list, and the finish
    // call comes last.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"succeeded", "statuses 1", "finished"}));
}

TEST_F(TwitterEngineTest, NotModifiedGivesAnEmptyListAndRefusalEndsAtTheHead) {
    // Arguments of zero are left out of the query: of 5, 0, 2, 0 only since_id=5 and page=2 are
    // sent.
    ASSERT_TRUE(engine->getFollowedTimeline(5, 0, 2, 0));
    awaitFinish();
    EXPECT_EQ(standIn.records().back()["path"].toString().toStdString(),
              "/statuses/friends_timeline.xml?since_id=5&page=2");
    // The delegate still gets a list, of size 0, so a caller waiting for statuses is answered even
    // when there is nothing new.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"succeeded", "statuses 0", "finished"}));

    // Both the list and the flag must be cleared, as the second request reports to the same
    // recorder.
    recorder->calls.clear();
    recorder->finished = false;
    ASSERT_TRUE(engine->checkUserCredentials());
    awaitFinish();
    // No list call stands between the failure and the finish, so nothing of the refusal's body
    // reaches the delegate as statuses.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"failed HTTP 401", "finished"}));
    // The engine must have let go of the connection by the time the finish call has been seen.
    EXPECT_EQ(engine->numberOfConnections(), 0u);
}

TEST_F(TwitterEngineTest, WrongCredentialsAreRefusedAndTheCompletionToldOnce) {
    engine->setUsernamePassword("alice", "wrong");
    int completions = 0;
    std::optional<Error> error;
    engine->sendUpdate(std::string("hello"), 0, [&](const std::optional<Error>& e) {
        ++completions;
        error = e;
    });
    awaitFinish();
    // The run loop turns a little longer after the finish call, so that a second completion
    // arriving late would still be counted.
    spinFor(0.1);
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "HTTP");
    EXPECT_EQ(error->code, 401);
}

// A reply that is no whole XML fails at the delegate after the completion has told the HTTP
// outcome; a server that cannot be reached fails the completion and the delegate, and the request
// ends either way.
TEST_F(TwitterEngineTest, MalformedRepliesAndTransportFailuresAreReported) {
    ASSERT_TRUE(engine->getUpdate(3));
    awaitFinish();
    EXPECT_EQ(standIn.records().back()["path"].toString().toStdString(), "/statuses/show/3.xml");
    // Stops the test here if the count differs, since the lines below index the list directly.
    ASSERT_EQ(recorder->calls.size(), 3u);
    EXPECT_EQ(recorder->calls[0], "succeeded");
    // Only the domain is compared; the parser's error number at the end of the text is left open.
    EXPECT_TRUE(recorder->calls[1].starts_with(std::string("failed ") + kXMLParserErrorDomain + " ")) << recorder->calls[1];
    EXPECT_EQ(recorder->calls[2], "finished");
    EXPECT_EQ(engine->numberOfConnections(), 0u);

    setenv(kTwitterAPIURLVariable, "http://127.0.0.1:1", 1);  // nothing listens on port 1
    // A second engine is made after the variable has changed, and it reports to the same recorder
    // as the first.
    auto unreachable = WQTwitterEngine::twitterEngineWithDelegate(recorder);
    recorder->calls.clear();
    recorder->finished = false;
    int completions = 0;
    std::optional<Error> error;
    unreachable->sendUpdate(std::string("hello"), 0, [&](const std::optional<Error>& e) {
        ++completions;
        error = e;
    });
    awaitFinish();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(error.has_value()) << "the completion was told success";
    // No HTTP reply ever came, so the error must carry another domain than the one used for status
    // codes such as 401.
    EXPECT_NE(error->domain, "HTTP");
    // The expected text is built from the completion's error, so the delegate must be given the
    // same domain and code. The exact list also rules out a "succeeded" before the failure.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"failed " + error->domain + " " + std::to_string(error->code),
                                                         "finished"}));
    EXPECT_EQ(unreachable->numberOfConnections(), 0u);
}

TEST_F(TwitterEngineTest, TheAPIDomainComesFromTheEnvironmentAndEmptyRestoresIt) {
    const std::string expected = standIn.url().substr(std::string("http://").size());
    EXPECT_EQ(engine->APIDomain(), expected);
    EXPECT_FALSE(engine->usesSecureConnection());
    engine->setAPIDomain(std::string("example.org"));
    EXPECT_EQ(engine->APIDomain(), "example.org");
    engine->setAPIDomain(std::string());
    EXPECT_EQ(engine->APIDomain(), expected);
}

// Records what each operation asks the request building for, instead of sending it.
class BuildRecorder : public WQTwitterEngine {
public:
    // The constructor is protected, which std::make_shared could not reach, so the object is made
    // with new inside the class.
    static std::shared_ptr<BuildRecorder> make() { return std::shared_ptr<BuildRecorder>(new BuildRecorder); }
    std::string last;

protected:
    BuildRecorder() : WQTwitterEngine({}) {}
    // Writes the request as "METHOD path?query [body] request/response". A missing body becomes
    // "-", which keeps it apart from an empty one. The returned id makes the operation look
    // started to its caller.
    std::optional<std::string> sendRequest(const std::string& method, const std::string& path,
                                           const WQTwitterParameters& query, const std::optional<std::string>& body,
                                           int requestType, int responseType, WQTwitterCompletion) override {
        last = method + " " + queryString(path, query, true) + " [" + body.value_or("-") + "] " +
               std::to_string(requestType) + "/" + std::to_string(responseType);
        return "id";
    }
};

TEST(TwitterOperations, EachOperationBuildsItsRow) {
    auto e = BuildRecorder::make();
    // Stands for an argument the caller does not have. A timeline then leaves the name out of its
    // path, while an operation that cannot do without the value sends nothing.
    const std::optional<std::string> none;
    // Each call is kept as a function so that the loop can clear the recorder before running it.
    // The rows also fix the small conversions: a location of 31 letters is cut to 30, an empty
    // delivery method is sent as "none", and a direct message puts its pairs in both query and
    // body.
    struct Row {
        std::function<std::optional<std::string>()> call;
        std::string built;  // empty: nothing is sent
    } rows[] = {
        {[&] { return e->getUserTimelineFor(none, 1, 2, 3, 4); },
         "GET statuses/user_timeline.xml?since_id=1&max_id=2&page=3&count=4 [-] 2/0"},
        {[&] { return e->getUserTimelineFor(std::string("ann"), 0, 7, 5); },
         "GET statuses/user_timeline/ann.xml?count=5 [-] 3/0"},
        {[&] { return e->getRepliesStartingAtPage(2); }, "GET statuses/replies.xml?page=2 [-] 7/0"},
        {[&] { return e->getFeaturedUsers(); }, "GET statuses/featured.xml [-] 8/2"},
        {[&] { return e->getRecentlyUpdatedFriendsFor(std::string("ann"), 0); }, "GET statuses/friends/ann.xml [-] 10/2"},
        {[&] { return e->getFollowersIncludingCurrentStatus(false); }, "GET statuses/followers.xml?lite=true [-] 11/2"},
        {[&] { return e->getUserInformationForEmail(std::string("a+b@c")); },
         "GET users/show.xml?email=a%2Bb%40c [-] 12/3"},
        {[&] { return e->getUserInformationForEmail(none); }, ""},
        {[&] { return e->getDirectMessagesSinceID(9, 1); }, "GET direct_messages.xml?since_id=9&page=1 [-] 13/4"},
        {[&] { return e->getSentDirectMessagesSinceID(0, 0); }, "GET direct_messages/sent.xml [-] 14/4"},
        {[&] { return e->sendDirectMessage(std::string("hi there"), std::string("ann")); },
         "POST direct_messages/new.xml?text=hi%20there&user=ann [text=hi%20there&user=ann] 15/5"},
        {[&] { return e->sendDirectMessage(std::string("hi"), none); }, ""},
        {[&] { return e->deleteDirectMessage(4); }, "POST direct_messages/destroy/4.xml [-] 16/5"},
        {[&] { return e->enableUpdatesFor(std::string("ann")); }, "POST friendships/create/ann.xml [-] 17/3"},
        {[&] { return e->disableUpdatesFor(none); }, ""},
        {[&] { return e->isUserReceivingUpdatesFor(std::string("a"), std::string("b")); },
         "GET friendships/exists.xml?user_a=a&user_b=b [-] 19/8"},
        {[&] { return e->setLocation(std::string(31, 'l')); },
         "POST account/update_location.xml?location=" + std::string(30, 'l') + " [location=" + std::string(30, 'l') +
             "] 21/3"},
        {[&] { return e->setNotificationsDeliveryMethod(std::string()); },
         "POST account/update_delivery_device.xml?device=none [-] 22/3"},
        {[&] { return e->getFavoriteUpdatesFor(none, 3); }, "GET favorites.xml?page=3 [-] 24/0"},
        {[&] { return e->markUpdateAsFavorite(5, false); }, "POST favorites/destroy/5.xml [-] 27/1"},
        {[&] { return e->enableNotificationsFor(std::string("ann")); }, "POST notifications/follow/ann.xml [-] 28/3"},
        {[&] { return e->disableNotificationsFor(std::string("ann")); }, "POST notifications/leave/ann.xml [-] 29/3"},
        {[&] { return e->block(std::string("ann")); }, "POST blocks/create/ann.xml [-] 30/3"},
        {[&] { return e->unblock(std::string("ann")); }, "POST blocks/destroy/ann.xml [-] 31/3"},
        {[&] { return e->getDowntimeSchedule(); }, "GET help/downtime_schedule.xml [-] 20/8"},
    };
    for (const Row& row : rows) {
        // Without this, an operation that sends nothing would be compared with the text of the row
        // before.
        e->last.clear();
        const bool started = row.call().has_value();
        EXPECT_EQ(e->last, row.built);
        // The returned id must agree with what was built: no value exactly when nothing was sent.
        EXPECT_EQ(started, !row.built.empty()) << row.built;
    }
}

TEST(TwitterBase64, LinesAndLenientDecoding) {
    // 60 bytes encode to 80 characters, exactly one full line. A full line ends in a newline even
    // when no text follows, which gives 81; a line length of 0 means no breaks.
    EXPECT_EQ(base64EncodingWithLineLength(Data(60, 0xAB), 80), base64EncodingWithLineLength(Data(60, 0xAB), 0) + "\n");
    EXPECT_EQ(base64EncodingWithLineLength(Data(60, 0xAB), 80).size(), 81u);
    // Four characters do not fill a line of 80, so no newline is added.
    EXPECT_EQ(base64EncodingWithLineLength(Data{'a', 'b', 'c'}, 80), "YWJj");
    EXPECT_EQ(base64EncodingWithLineLength(Data{'a'}, 0), "YQ==");
    // Characters outside the alphabet are skipped: "YW Jj\nYQ==" decodes as "YWJj" and then
    // "YQ==", giving "abc" and "a". A single character left over, as in "YWJjY", carries six bits,
    // too few for a byte, and is dropped. An absent text and an empty one both give no bytes.
    struct Row {
        std::optional<std::string> text;
        std::string bytes;
    } rows[] = {
        {"YWJj", "abc"},       {"YW Jj\nYQ==", "abca"}, {"YWI=", "ab"}, {"YQ==", "a"},
        {"YWJjY", "abc"},      {std::nullopt, ""},      {"", ""},
        // A lone character before "=" is no byte; nothing is taken from the group before.
        {"YWJjY=", "abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.value_or("(absent)"));
        const Data bytes = dataWithBase64EncodedString(row.text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), row.bytes);
    }
}

// The token requests signed as the OAuth engine sends them; the stand-in recomputes each
// signature and refuses a mismatch.
class OADataFetcherTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::ensureApplication(); }

    // finished and failed are set by different callbacks, so a test can tell which of the two was
    // called. A status of 0 means the ticket had no response.
    struct Outcome {
        bool finished = false;
        bool failed = false;
        bool didSucceed = false;
        int status = 0;
        std::string body;
    };
    // Through the synchronous fetcher, or the asynchronous one with the run loop turning.
    Outcome fetch(OAMutableURLRequest request, bool asynchronous = false) {
        Outcome outcome;
        // Holds a reference to the local outcome, so fetch() has to wait for a callback before it
        // returns.
        auto finish = [&](const OAServiceTicket& ticket, const std::string& body) {
            outcome.finished = true;
            outcome.didSucceed = ticket.didSucceed;
            outcome.status = ticket.response ? ticket.response->statusCode : 0;
            outcome.body = body;
        };
        auto fail = [&](const OAServiceTicket&, const std::optional<Error>&) { outcome.failed = true; };
        if (!asynchronous) {
            // Both callbacks have had their chance to run when this call returns, so no run loop
            // is needed.
            OADataFetcher().fetchDataWithRequest(std::move(request), finish, fail);
            return outcome;
        }
        // The fetcher is not stored here, so the test also needs a started fetch to reach its end
        // without its caller holding on to it.
        OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(std::move(request), finish, fail)->start();
        EXPECT_TRUE(spinUntil([&] { return outcome.finished || outcome.failed; }, 15));
        return outcome;
    }
    // The consumer key is fixed and the secret is a parameter, so a test can spoil the signature
    // alone. The method is part of what an OAuth signature covers, so POST is set before the
    // request goes to a fetcher.
    OAMutableURLRequest tokenRequest(const std::string& path, const std::string& secret,
                                     std::optional<OAToken> token = std::nullopt) {
        OAMutableURLRequest request(standIn.url(path), OAConsumer{"mv-consumer", secret}, std::move(token));
        request.setHTTPMethod("POST");
        return request;
    }

    test::StandIn standIn{"twitter.py"};
};

TEST_F(OADataFetcherTest, RequestAndAccessTokensArriveSignedAndAWrongSecretIsRefused) {
    Outcome requestToken = fetch(tokenRequest("/oauth/request_token", "mv-consumer-secret"));
    ASSERT_TRUE(requestToken.finished);
    EXPECT_TRUE(requestToken.didSucceed) << standIn.problems();
    // The reply's body is itself the token in form encoding; the next request is signed with the
    // key and secret read from it.
    OAToken token = OAToken::initWithHTTPResponseBody(requestToken.body);
    EXPECT_EQ(token.key(), "rt-token");
    // Must come before the next request is built, because tokenRequest() takes the token by value
    // and a later PIN would not reach it.
    token.setPin("4815162");

    Outcome accessToken = fetch(tokenRequest("/oauth/access_token", "mv-consumer-secret", token));
    ASSERT_TRUE(accessToken.finished);
    EXPECT_TRUE(accessToken.didSucceed) << standIn.problems();
    EXPECT_EQ(OAToken::initWithHTTPResponseBody(accessToken.body).secret(), "at-secret");
    // Checked before the refused request, since problems() joins the findings of all requests so
    // far and would no longer be empty after it.
    EXPECT_EQ(standIn.problems(), "");

    // A refusal reaches the finish call with didSucceed NO.
    Outcome refused = fetch(tokenRequest("/oauth/request_token", "not-the-secret"));
    EXPECT_TRUE(refused.finished);
    EXPECT_FALSE(refused.didSucceed);
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(standIn.problems().find("signature mismatch"), std::string::npos);
}

// Without an HTTP reply only the fail call comes, unlike a 401, which is a reply and goes to the
// finish call. Both fetchers must draw this line in the same place.
TEST_F(OADataFetcherTest, NoServerReachesTheFailCall) {
    for (bool asynchronous : {false, true}) {
        Outcome outcome =
            fetch(OAMutableURLRequest("http://127.0.0.1:1/oauth/request_token", OAConsumer{"k", "s"}), asynchronous);
        EXPECT_TRUE(outcome.failed) << asynchronous;
        EXPECT_FALSE(outcome.finished) << asynchronous;
    }
    // A request that cannot be sent at all fails at once, with no error.
    bool failedAtOnce = false;
    // The run loop does not turn between start() and the check below, so the fail call has to come
    // from inside start(). The finish callback is null, as this request has no reply to give it.
    OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        OAMutableURLRequest("ftp://127.0.0.1/x", OAConsumer{"k", "s"}), nullptr,
        [&](const OAServiceTicket& ticket, const std::optional<Error>& error) {
            failedAtOnce = !error && !ticket.response && !ticket.didSucceed;
        })
        ->start();
    EXPECT_TRUE(failedAtOnce);
}

TEST_F(OADataFetcherTest, TheAsynchronousFetcherSignsAndReportsAsTheSynchronousOneDoes) {
    Outcome requestToken = fetch(tokenRequest("/oauth/request_token", "mv-consumer-secret"), true);
    ASSERT_TRUE(requestToken.finished);
    EXPECT_TRUE(requestToken.didSucceed) << standIn.problems();
    EXPECT_EQ(OAToken::initWithHTTPResponseBody(requestToken.body).key(), "rt-token");
    // The asynchronous path must also hand a 401 to the finish call, with its status, and not to
    // the fail call.
    Outcome refused = fetch(tokenRequest("/oauth/request_token", "not-the-secret"), true);
    EXPECT_TRUE(refused.finished);
    EXPECT_FALSE(refused.didSucceed);
    EXPECT_EQ(refused.status, 401);

    // A cancelled fetch tells nobody.
    bool told = false;
    // Both callbacks set the same flag, so a cancel reported as a failure would be noticed as
    // well. The fetcher is stored this time because cancel() needs it.
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        tokenRequest("/oauth/request_token", "mv-consumer-secret"), [&](const auto&, const auto&) { told = true; },
        [&](const auto&, const auto&) { told = true; });
    fetcher->start();
    // Cancelled before this test turns the run loop again, so the request is stopped before a
    // reply could be delivered.
    fetcher->cancel();
    // A fetch sent after it has had its whole answer by the time this one has.
    EXPECT_TRUE(fetch(tokenRequest("/oauth/request_token", "mv-consumer-secret"), true).finished);
    // The fetch above kept the run loop turning until its own answer came, which gave a callback
    // of the cancelled one time to show.
    EXPECT_FALSE(told);
}

TEST(TwitterHTTPDates, ReadAndWriteTheHTTPFormInUTCAndRefuseOtherText) {
    // The same moment is used in both directions: 784111777 seconds after the Unix epoch must be
    // written as this text, and the text must read back as the same number.
    const Date date = Date::fromUnixSeconds(784111777);
    EXPECT_EQ(WQTwitterEngine::dateToHTTP(date), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(WQTwitterEngine::HTTPToDate("Sun, 06 Nov 1994 08:49:37 GMT")->unixSeconds(), 784111777);
    // Refused are an empty text, the older form with a full weekday and a two-digit year, and a
    // good date with words after it. The last shows that the whole text has to match, not only its
    // beginning.
    for (const char* text : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT trailing"})
        EXPECT_FALSE(WQTwitterEngine::HTTPToDate(text)) << text;
}

TEST(OATokenDefaults, APairStoredInTheUserDefaultsReadsBackAndAHalfPairIsNothing) {
    // The second argument comes first in the stored names: "twitter" and "mv" give
    // OAUTH_mv_twitter_KEY and OAUTH_mv_twitter_SECRET.
    OAToken("tk", "ts").storeInUserDefaultsWithServiceProviderName("twitter", "mv");
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("OAUTH_mv_twitter_KEY"), "tk");
    EXPECT_EQ(defaults.stringForKey("OAUTH_mv_twitter_SECRET"), "ts");
    const auto back = OAToken::initWithUserDefaultsUsingServiceProviderName("twitter", "mv");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key(), "tk");
    EXPECT_EQ(back->secret(), "ts");
    // Leaves the key without its secret, and the read below must then give no token at all, not
    // one with an empty secret.
    defaults.removeObjectForKey("OAUTH_mv_twitter_SECRET");
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName("twitter", "mv"));
    // The user defaults are shared by the whole process, so the remaining half is removed before
    // other tests run.
    defaults.removeObjectForKey("OAUTH_mv_twitter_KEY");
}

}  // namespace
}  // namespace mv

// The OAuth engine of the micro-blog client: the PIN scan and the screen-name reader by rows, and
// the token fetches, the cached reply and signed requests against the micro-blog stand-in, which
// recomputes every signature itself.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "RunLoopSpin.h"
#include "StandIn.h"
#include "online/twitter/OAuthPin.h"
#include "online/twitter/SA_OAuthTwitterEngine.h"
#include "platform/foundation/Exception.h"

namespace mv {
namespace {

// A run counts only when it is exactly seven ASCII digits long, and the first such run wins. In
// the first row 12345678 has eight digits and is passed over whole, not cut to its first seven, so
// 4815162 is found. Letters end a run as blanks do, which is why a1234567b gives 1234567 although
// 7654321 stands alone later.
TEST(TwitterPinScan, SevenDigitRunsOnly) {
    struct Row {
        std::string text;
        std::optional<std::string> pin;
    } rows[] = {
        {"Reference 12345678 4815162.", "4815162"},
        {"Your PIN 4815162", "4815162"},  // at the very end of the text
        {"4815162", "4815162"},
        {"Your code 481516", std::nullopt},
        {"1234567890", std::nullopt},
        {"a1234567b 7654321", "1234567"},
        {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7", std::nullopt},  // not ASCII digits
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(scanAuthPin(row.text), row.pin) << row.text;
    // The check only looks for a character that is not a digit, so the empty text passes. A caller
    // that needs digits to be there must test the length itself.
    EXPECT_TRUE(oauthtwitterIsNumeric(""));
    EXPECT_TRUE(oauthtwitterIsNumeric("0123456"));
    EXPECT_FALSE(oauthtwitterIsNumeric("012345a"));
}

// A pair counts only if splitting it at "=" gives exactly two parts. "screen_name=a=b" gives three
// and is skipped, so the next pair supplies "c%20d", which stays percent-encoded. "screen_name="
// still has two parts, the second one empty, so the result is an empty name and not a missing one.
TEST(TwitterUsernameExtraction, FirstScreenNamePairOfTwoParts) {
    struct Row {
        std::optional<std::string> body;
        std::optional<std::string> name;
    } rows[] = {
        {"oauth_token=a&oauth_token_secret=b&user_id=7&screen_name=alice", "alice"},
        {"screen_name=a=b&screen_name=c%20d", "c%20d"},
        {"screen_name&x=1", std::nullopt},
        {"screen_name=", ""},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SA_OAuthTwitterEngine::extractUsernameFromHTTPBody(row.body), row.name) << row.body.value_or("-");
}

// A delegate that keeps nothing.
struct ForgetfulDelegate : SA_OAuthTwitterEngineDelegate {};

// A user name alone authorizes nothing: the delegate has no reply for it to rebuild a token from.
TEST(TwitterOAuthEngine, NothingCachedIsNotAuthorizedAndAConsumerNeedsItsCredentials) {
    RunLoop::ensureApplication();
    auto delegate = std::make_shared<ForgetfulDelegate>();
    auto engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
    engine->setUsernamePassword("alice", std::nullopt);
    EXPECT_FALSE(engine->isAuthorized());
    // The token object is there even with nothing cached, so its presence proves nothing; its key
    // and secret are what is missing.
    ASSERT_TRUE(engine->accessToken());
    EXPECT_FALSE(engine->accessToken()->key());
    EXPECT_FALSE(engine->accessToken()->secret());
    EXPECT_FALSE(engine->authorizeURLRequest());
    EXPECT_THROW(engine->consumer(), Exception);
}

// Keeps the replies in memory, as the account keeps them in the keychain.
struct MemoryDelegate : SA_OAuthTwitterEngineDelegate {
    // Storing and looking up both turn a missing user name into the key "", so a reply kept
    // without a name is found again only without one.
    void storeCachedTwitterOAuthData(const std::string& data, const std::optional<std::string>& username) override {
        kept[username.value_or("")] = data;
    }
    std::string cachedTwitterOAuthDataForUsername(const std::optional<std::string>& username) override {
        auto found = kept.find(username.value_or(""));
        return found == kept.end() ? "" : found->second;
    }
    void statusesReceived(const Value::Array& statuses, const std::string&) override { received = statuses.size(); }
    void connectionFinished(const std::string&) override { finished = true; }
    std::map<std::string, std::string> kept;
    // Stays unset until statuses are delivered, so an empty list (0) can be told from no delivery
    // at all.
    std::optional<size_t> received;
    bool finished = false;
};

class OAuthEngineTest : public ::testing::Test {
protected:
    // Both addresses are in the environment before the engine is made, so it cannot pick up the
    // real service's at creation.
    void SetUp() override {
        RunLoop::ensureApplication();
        setenv(kTwitterOAuthURLVariable, standIn.url().c_str(), 1);
        setenv(kTwitterAPIURLVariable, standIn.url().c_str(), 1);
        engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
        engine->setConsumerKey("mv-consumer");
        engine->setConsumerSecret("mv-consumer-secret");
    }
    void TearDown() override {
        unsetenv(kTwitterOAuthURLVariable);
        unsetenv(kTwitterAPIURLVariable);
    }

    test::StandIn standIn{"twitter.py"};
    std::shared_ptr<MemoryDelegate> delegate = std::make_shared<MemoryDelegate>();
    std::shared_ptr<SA_OAuthTwitterEngine> engine;
};

TEST_F(OAuthEngineTest, TokensArriveTheReplyIsKeptAndSignedRequestsGoUnderTheVersionPath) {
    // No run loop is spun between this call and the checks below, so the token fetches must have
    // finished when they return.
    engine->requestRequestToken();
    ASSERT_TRUE(engine->authorizeURLRequest());
    EXPECT_EQ(engine->authorizeURLRequest()->URL(), standIn.url("/oauth/authorize?oauth_token=rt-token"));
    EXPECT_FALSE(engine->authorizeURLRequest()->valueForHTTPHeaderField("Authorization"));

    // The PIN has to be set before the access token is asked for, since it travels as the verifier
    // and ends up in the kept reply.
    engine->setPin("4815162");
    EXPECT_TRUE(engine->requestAccessToken());
    // No user name was given to this engine; it comes from the screen_name of the reply, which
    // also decides the key the reply is kept under.
    EXPECT_EQ(engine->username(), "alice");
    EXPECT_EQ(delegate->kept["alice"],
              "oauth_token=at-token&oauth_token_secret=at-secret&user_id=7&screen_name=alice&oauth_verifier=4815162");
    EXPECT_TRUE(engine->isAuthorized());
    EXPECT_EQ(standIn.problems(), "");

    // A GET leaves its query parameters out; the stand-in answers the timeline with 304.
    ASSERT_TRUE(engine->getFollowedTimeline(5, 0, 2, 0));
    // Unlike the token fetches, this call only starts the request, and the delegate hears of the
    // end while the loop runs.
    ASSERT_TRUE(spinUntil([&] { return delegate->finished; }));
    EXPECT_EQ(standIn.records().back()["path"].toString().toStdString(), "/1/statuses/friends_timeline.xml");
    // The 304 still delivers a list, an empty one; without the delivery this would be unset and
    // not 0.
    EXPECT_EQ(delegate->received, 0u);
    EXPECT_EQ(standIn.problems(), "");

    // A new engine (the next start) rebuilds the token from the kept reply of its user.
    auto restarted = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
    // This engine gets no consumer key or secret, so what follows rests on the kept reply alone.
    // The PIN comes back from its oauth_verifier field.
    restarted->setUsernamePassword("alice", std::nullopt);
    EXPECT_TRUE(restarted->isAuthorized());
    EXPECT_EQ(restarted->accessToken()->key(), "at-token");
    EXPECT_EQ(restarted->accessToken()->pin(), "4815162");

    // Clearing keeps an empty reply and forgets consumer, tokens and PIN, not the user.
    engine->clearAccessToken();
    // The entry exists since the access token arrived, so the empty text here was stored by the
    // clearing and not made by the map's lookup.
    EXPECT_EQ(delegate->kept["alice"], "");
    EXPECT_FALSE(engine->OAuthSetup());
    EXPECT_FALSE(engine->pin());
    EXPECT_FALSE(engine->requestToken());
    EXPECT_EQ(engine->username(), "alice");
    EXPECT_FALSE(engine->isAuthorized());
}

// Here the reply already has an oauth_verifier before its screen_name. The kept text must have
// that order and no second verifier at its end, whereas the test above finds the verifier last.
TEST(OAuthEngineReplies, AReplyNamingItsVerifierIsKeptAsItCame) {
    RunLoop::ensureApplication();
    test::StandIn standIn("twitter.py", {"--access-reply", "verifier"});
    auto delegate = std::make_shared<MemoryDelegate>();
    auto engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
    engine->setConsumerKey("mv-consumer");
    engine->setConsumerSecret("mv-consumer-secret");
    // The addresses are set on the engine itself here, so this test needs neither the environment
    // nor the fixture.
    engine->setRequestTokenURL(standIn.url("/oauth/request_token"));
    engine->setAccessTokenURL(standIn.url("/oauth/access_token"));
    engine->requestRequestToken();
    engine->setPin("4815162");
    EXPECT_TRUE(engine->requestAccessToken());
    EXPECT_EQ(delegate->kept["alice"],
              "oauth_token=at-token&oauth_token_secret=at-secret&oauth_verifier=4815162&screen_name=alice");
    EXPECT_EQ(standIn.problems(), "");
}

TEST_F(OAuthEngineTest, RefusedAndUnreachableTokenRequestsLeaveNoToken) {
    engine->setConsumerSecret("not-the-secret");
    engine->requestRequestToken();
    EXPECT_FALSE(engine->authorizeURLRequest());
    // Nothing is expected to listen on port 1 of the loopback, so this fetch fails at connecting
    // and not by a refusal from the service.
    engine->setAccessTokenURL("http://127.0.0.1:1/oauth/access_token");
    EXPECT_FALSE(engine->requestAccessToken());
    EXPECT_FALSE(engine->isAuthorized());
}

}  // namespace
}  // namespace mv

// The push channel: its framing and payload decoding, and the channel against the stand-in
// (`pushsim`) on loopback: the token hand-out, payloads delivered in order on the main loop, bad
// messages logged and dropped while the channel keeps working.
#include "platform/push/PushChannel.h"
#include "platform/push/PushFrames.h"
#include "PushStandIn.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {


TEST(PushFrames, SplitsAStreamIntoFramesAndSkipsOversizedOnesWhole) {
    Data stream = encodePushFrame(R"({"a":1})");
    Data big = encodePushFrame(std::string(kMaxPushFrameLength + 1, 'x'));
    stream.insert(stream.end(), big.begin(), big.end());
    const Data last = encodePushFrame(R"({"b":2})");
    stream.insert(stream.end(), last.begin(), last.end());
    const Data empty = encodePushFrame("");
    stream.insert(stream.end(), empty.begin(), empty.end());

    // Byte by byte, and in one piece, give the same frames.
    for (size_t piece : {size_t(1), size_t(7), stream.size()}) {
        SCOPED_TRACE(piece);
        PushFrameReader reader;
        std::vector<std::string> bodies;
        int skipped = 0;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.append(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            while (auto frame = reader.next()) {
                if (frame->error) {
                    EXPECT_EQ(frame->error->code, kPushFrameTooLarge);
                    ++skipped;
                } else {
                    bodies.push_back(frame->body);
                }
            }
        }
        EXPECT_EQ(skipped, 1);
        EXPECT_EQ(bodies, (std::vector<std::string>{R"({"a":1})", R"({"b":2})", ""}));
        EXPECT_EQ(reader.bufferedByteCount(), 0u);
    }
}

TEST(PushFrames, PayloadsDecodeIntoTheDictionaryOrAreRefused) {
    const auto payload = decodePushPayload(
        R"({"aps":{"alert":"Hello","badge":3,"sound":"default"},"type":"Images","colors":["19-1664","12"],)"
        R"("uuid":"A1","ratio":1.5,"big":12345678901234,"gone":null,"flag":true})");
    ASSERT_TRUE(payload);
    const Value value(*payload);
    EXPECT_EQ(value["aps"]["alert"], Value("Hello"));
    EXPECT_TRUE(value["aps"]["badge"].isInteger());
    EXPECT_EQ(value["aps"]["badge"], Value(3));
    EXPECT_EQ(value["colors"], Value(Value::Array{Value("19-1664"), Value("12")}));
    EXPECT_TRUE(value["ratio"].isReal());
    EXPECT_EQ(value["big"], Value(12345678901234LL));
    EXPECT_TRUE(value.contains("gone"));
    EXPECT_TRUE(value["gone"].isNull());
    EXPECT_EQ(value["flag"], Value(true));
    EXPECT_EQ(decodePushPayload(encodePushPayload(*payload)), payload);

    for (const char* bad : {"", "not json", "[1,2]", "\"text\"", "{\"a\":", "{\"a\":1}}", "{'a':1}"}) {
        SCOPED_TRACE(bad);
        Error error;
        EXPECT_FALSE(decodePushPayload(bad, &error));
        EXPECT_EQ(error.domain, kPushChannelErrorDomain);
        EXPECT_EQ(error.code, kPushPayloadNotJSON);
    }
}

// Records what the channel hands the application.
struct RecordingApplicationDelegate : UIApplicationDelegate {
    std::vector<Data> tokens;
    std::vector<Error> failures;
    std::vector<Value::Dictionary> payloads;
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value::Dictionary&) override { return true; }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const Data& token) override {
        tokens.push_back(token);
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&, const Error& error) override {
        failures.push_back(error);
    }
    void applicationDidReceiveRemoteNotification(UIApplication&, const Value::Dictionary& payload) override {
        payloads.push_back(payload);
    }
};

class PushChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIApplication::sharedApplication().setDelegate(recorder);
        UIApplication::sharedApplication().setRemoteNotificationService(channel);
    }
    void TearDown() override {
        UIApplication::sharedApplication().setRemoteNotificationService(nullptr);
        UIApplication::sharedApplication().setDelegate(nullptr);
    }
    std::shared_ptr<RecordingApplicationDelegate> recorder = std::make_shared<RecordingApplicationDelegate>();
    std::shared_ptr<PushChannel> channel = std::make_shared<PushChannel>();
};

TEST_F(PushChannelTest, RegistersForATokenAndDeliversPayloadsInOrderDroppingBadOnes) {
    PushStandIn standIn(std::filesystem::temp_directory_path());
    UIApplication& application = UIApplication::sharedApplication();
    application.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 1; }));
    EXPECT_EQ(recorder->tokens[0].size(), 32u);
    EXPECT_EQ(channel->deviceToken(), recorder->tokens[0]);

    EXPECT_EQ(standIn.send(R"({"aps":{"alert":"one"},"type":"Messages"})"), "delivered to 1\n");
    EXPECT_EQ(standIn.send("{not json at all"), "delivered to 1\n");
    EXPECT_EQ(standIn.send(R"(["an","array"])"), "delivered to 1\n");
    EXPECT_EQ(standIn.send(std::string(R"({"pad":")") + std::string(kMaxPushFrameLength, 'x') + "\"}"), "delivered to 1\n");
    EXPECT_EQ(standIn.send(R"({"aps":{"alert":"two"},"type":"Messages","url":null})"), "delivered to 1\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->payloads.size() == 2; }));
    EXPECT_EQ(Value(recorder->payloads[0])["aps"]["alert"], Value("one"));
    EXPECT_EQ(Value(recorder->payloads[1])["aps"]["alert"], Value("two"));
    EXPECT_TRUE(Value(recorder->payloads[1])["url"].isNull());
    EXPECT_EQ(channel->droppedCount(), 3u);
    EXPECT_TRUE(channel->isConnected());

    // Every registration (each activation) hands the same token out again.
    application.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 2; }));
    EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
    EXPECT_TRUE(recorder->failures.empty());
}

TEST_F(PushChannelTest, WithoutTheServiceRegistrationFailsInALaterTurn) {
    setenv("XDG_RUNTIME_DIR", (std::filesystem::temp_directory_path() / "no-push-here").c_str(), 1);
    UIApplication::sharedApplication().registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(recorder->failures.empty());
    ASSERT_TRUE(spinUntil([&] { return recorder->failures.size() == 1; }));
    EXPECT_EQ(recorder->failures[0].domain, kPushChannelErrorDomain);
    EXPECT_EQ(recorder->failures[0].code, kPushChannelUnavailable);
    EXPECT_TRUE(recorder->tokens.empty());
}

TEST_F(PushChannelTest, AStandInThatGoesAwayIsFoundAgainAtTheNextRegistration) {
    std::optional<PushStandIn> standIn(std::in_place, std::filesystem::temp_directory_path());
    UIApplication::sharedApplication().registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 1; }));
    standIn.reset();
    ASSERT_TRUE(spinUntil([&] { return !channel->isConnected(); }));
    standIn.emplace(std::filesystem::temp_directory_path());
    UIApplication::sharedApplication().registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(spinUntil([&] { return recorder->tokens.size() == 2; }));
    // The stand-in keeps a token the application already holds.
    EXPECT_EQ(recorder->tokens[1], recorder->tokens[0]);
    EXPECT_EQ(standIn->send(R"({"type":"Messages"})"), "delivered to 1\n");
    ASSERT_TRUE(spinUntil([&] { return recorder->payloads.size() == 1; }));
}

}  // namespace
}  // namespace mv

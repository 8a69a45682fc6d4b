// Push registration against the push-service stand-in over TLS (throw-away CA trusted by this
// test only), and the payload wrapper.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <cstdlib>

#include "RunLoopSpin.h"
#include "StandIn.h"
#include "online/json/SMJSON.h"
#include "online/push/APNSMessage.h"
#include "online/push/MVAPNS.h"
#include "platform/foundation/UserDefaults.h"

namespace mv {
namespace {

class PushTest : public ::testing::Test {
protected:
    void serve(const std::vector<std::string>& knobs = {}) {
        certificates_.trust();
        auto arguments = certificates_.standInArguments();
        arguments.insert(arguments.end(), knobs.begin(), knobs.end());
        push_ = std::make_unique<test::StandIn>("push.py", arguments);
        setenv(MVAPNSURLVariable, push_->url().c_str(), 1);
    }
    // The requests that got past the challenge: "METHOD path body".
    std::vector<std::string> accepted() {
        // Challenged requests are recorded too, so records() can be longer than this list. A
        // request without a body gives a line that ends in a space, as the expected DELETE line
        // does.
        std::vector<std::string> lines;
        for (const auto& record : push_->records())
            if (record["auth"].toString() == "ok")
                lines.push_back(record["method"].toString().toStdString() + " " +
                                record["path"].toString().toStdString() + " " + record["body"].toString().toStdString());
        return lines;
    }
    // Runs one call of MVAPNS and waits for its YES.
    void subscribe(void (MVAPNS::*call)(bool, MVAPNSCompletionBlock), bool on) {
        // Stays empty until the block runs, which tells a block that was never called from one
        // that reported NO.
        std::optional<bool> reported;
        (MVAPNS::apns().*call)(on, [&](bool yes) { reported = yes; });
        ASSERT_TRUE(spinUntil([&] { return reported.has_value(); }, 10));
        EXPECT_TRUE(*reported);
    }

    test::TestCertificates certificates_;
    std::unique_ptr<test::StandIn> push_;
};

TEST_F(PushTest, SubscriptionsSendTheirTagsAndTheLastOneLeftDeletesTheToken) {
    serve();
    // The path shows each byte as two lower-case hex digits. The bytes 01 and 00 check that
    // leading zeros are kept and that a zero byte does not end the token.
    MVAPNS::apns().setDeviceToken(Data{0xAB, 0x01, 0xFF, 0x00, 0x7C});
    subscribe(&MVAPNS::registerForMessages, true);
    subscribe(&MVAPNS::registerForImages, true);
    subscribe(&MVAPNS::registerForImages, false);
    subscribe(&MVAPNS::registerForMessages, false);
    // Each change sends the whole set of tags, not the difference. "Images" stands first although
    // "Messages" was subscribed first, so the order does not follow the calls.
    EXPECT_EQ(accepted(), (std::vector<std::string>{
                              R"(PUT /api/device_tokens/ab01ff007c {"tags":["Messages"]})",
                              R"(PUT /api/device_tokens/ab01ff007c {"tags":["Images","Messages"]})",
                              R"(PUT /api/device_tokens/ab01ff007c {"tags":["Messages"]})",
                              "DELETE /api/device_tokens/ab01ff007c ",
                          }));
    EXPECT_EQ(push_->problems(), "");
    EXPECT_FALSE(MVAPNS::apns().hasAnyRegistrations());

    // A token delivered while nothing is subscribed removes its registration.
    std::optional<int> status;
    // Four requests were accepted above and two more are expected from here on, which gives the
    // six awaited below; index 4 is the first of the new ones.
    MVAPNS::apns().setDeviceToken(Data{0x10});
    MVAPNS::apns().updateCurrentRegistrations();
    MVAPNS::apns().unregisterWithCompletion([&](const std::optional<Error>&, int code) { status = code; });
    ASSERT_TRUE(spinUntil([&] { return status.has_value(); }, 10));
    EXPECT_EQ(*status, 200);
    // The status of one call does not show that both requests have been recorded, so the count is
    // awaited separately.
    ASSERT_TRUE(spinUntil([&] { return accepted().size() == 6; }, 10));
    EXPECT_EQ(accepted()[4], "DELETE /api/device_tokens/10 ");
}

TEST_F(PushTest, BlocksGetYesAfterAnErrorStatusAndWithoutAToken) {
    serve({"--status", "500"});
    MVAPNS::apns().setDeviceToken(Data{0x01, 0x02});
    // The helper expects YES even though the service answers 500.
    subscribe(&MVAPNS::registerForImages, true);
    EXPECT_EQ(accepted().size(), 1u);

    // Without a token nothing is addressed: nothing is sent, the blocks still hear.
    MVAPNS::apns().setDeviceToken(std::nullopt);
    subscribe(&MVAPNS::registerForMessages, true);
    std::optional<std::pair<bool, int>> report;
    MVAPNS::apns().unregisterWithCompletion(
        [&](const std::optional<Error>& error, int code) { report.emplace(error.has_value(), code); });
    ASSERT_TRUE(spinUntil([&] { return report.has_value(); }));
    // With no request made there is neither an error nor an HTTP status, so the code is 0.
    EXPECT_EQ(*report, std::make_pair(false, 0));
    // Leaves time for a request sent by mistake to arrive before the records are counted.
    spinFor(0.2);
    EXPECT_EQ(push_->records().size(), 2u);  // the challenge and the answer of the first request
    // The subscription is remembered locally although it was never sent.
    EXPECT_TRUE(MVAPNS::apns().isRegisteredForType("Messages"));
}

TEST_F(PushTest, SendingAPushReportsAnErrorStatusInItsOwnDomain) {
    serve({"--status", "500"});
    APNSMessage message;
    message.setAlert("New palette");
    // The outer optional tells whether the block has run, the inner one whether it got an error. A
    // success would therefore end the wait as well and then fail the comparison.
    std::optional<std::optional<Error>> result;
    message.sendToUrbanAirshipForWithUser("Pv7Rk2Wq9Zm4Ty8Ln3Xb6D", "Jd4Xw1Br6Ho9Dq1Ah9Tg7Z",
                                          std::vector<std::string>{"Images"},
                                          [&](const std::optional<Error>& error) { result = error; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10));
    EXPECT_EQ(*result, Error("UrbanAirship_Push", 500));
    // The body is compared as exact text, so an unset badge must leave no key behind.
    EXPECT_EQ(accepted(), std::vector<std::string>{
                              R"(POST /api/push/ {"aps":{"alert":"New palette"},"tags":["Images"]})"});
    EXPECT_EQ(push_->problems(), "");
}

TEST(APNSMessageTest, SplitsTheStandardPartFromTheApplicationsKeys) {
    struct Row {
        const char* json;
        std::optional<std::string> alert;
        int64_t badge;
        bool hasColors;
        std::optional<std::string> type;
    } rows[] = {
        {R"({"type":"Messages","url":"http://x/"})", std::nullopt, 0, false, "Messages"},
        {R"({"aps":{"alert":"Hi","sound":"default"},"colors":["1","2"]})", "Hi", 0, true, std::nullopt},
        {R"({"aps":{"badge":3},"type":"Images","uuid":"U"})", std::nullopt, 3, false, "Images"},
        {R"({"aps":"not a dictionary"})", std::nullopt, 0, false, std::nullopt},
    };
    // The rows cover missing parts: no badge reads as 0, and an "aps" that is not a dictionary
    // gives no alert and is still kept out of custom().
    for (const Row& row : rows) {
        const auto info = JSONValue(row.json);
        ASSERT_TRUE(info && info->getDictionary()) << row.json;
        const APNSMessage message(*info->getDictionary());
        EXPECT_EQ(message.alert(), row.alert) << row.json;
        EXPECT_EQ(message.badge(), row.badge) << row.json;
        EXPECT_EQ(message.colors().has_value(), row.hasColors) << row.json;
        EXPECT_EQ(message.type(), row.type) << row.json;
        EXPECT_FALSE(message.custom().contains("aps"));
    }

    // Unknown keys round-trip beside "aps".
    const auto info = JSONValue(R"({"aps":{"alert":"A"},"mood":"calm","n":[1,2]})");
    APNSMessage message(*info->getDictionary());
    EXPECT_EQ(Value(message.JSONDictionary()), *info);
    message.setBadge(2);
    message.setAlert(std::nullopt);
    message.setColors(Value::Array{Value("7")});
    // Clearing the alert removes its key, and without tags there is no "tags" key. The keys come
    // out in alphabetical order, so "colors" precedes "mood" although it was set later.
    EXPECT_EQ(message.JSONPayloadWithTags(std::nullopt),
              R"({"aps":{"badge":2},"colors":["7"],"mood":"calm","n":[1,2]})");
}

}  // namespace
}  // namespace mv

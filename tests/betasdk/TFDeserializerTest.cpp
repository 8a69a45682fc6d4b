#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FreshDataRoot.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFDeserializer.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

void store(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string text(const mv::Data& bytes) { return std::string(bytes.begin(), bytes.end()); }

JXRef decode(const mv::Data& bytes) { return NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(bytes); }

}  // namespace

TEST(TFDeserializer, MsgPackBodiesAreReadBackUnchangedAndTheirFilesRemoved) {
    const ScopedDataRoot root;
    const fs::path folder = TFAirTrafficController::cachePath();
    const mv::Data event = TFMessagePack()
                               .convertDictionary(jx_objectFromValue(mv::Value::Dictionary{
                                   {"events", mv::Value::Array{mv::Value("launch")}}, {"sdk_version", "1.1"}}))
                               .value();
    store(folder / "sessions.json-1.mpack", text(event));
    store(folder / "sessions.json-2.mpack", "queued");
    store(folder / "answers.json-3.mpack", "\x91\xc0");
    store(folder / "sessions.json-4.json", "not this reader's");
    store(folder / "other-5.mpack", "not an endpoint");

    TFMsgPackDeserializer reader;
    reader.setHashInUse([](uint32_t number) { return number == 2; });
    ASSERT_TRUE(reader.getData());
    ASSERT_EQ(reader.eventDataArray().size(), 1u);
    EXPECT_EQ(reader.eventDataArray()[0], event);
    ASSERT_EQ(reader.answerDataArray().size(), 1u);
    EXPECT_EQ(text(reader.answerDataArray()[0]), "\x91\xc0");

    EXPECT_FALSE(fs::exists(folder / "sessions.json-1.mpack"));
    EXPECT_FALSE(fs::exists(folder / "answers.json-3.mpack"));
    EXPECT_TRUE(fs::exists(folder / "sessions.json-2.mpack"));  // its request is still queued
    EXPECT_TRUE(fs::exists(folder / "sessions.json-4.json"));
    EXPECT_TRUE(fs::exists(folder / "other-5.mpack"));
    EXPECT_FALSE(TFMsgPackDeserializer().getAnswerDataPaths());
}

TEST(TFDeserializer, JsonBodiesSharingBundleAndDeviceAreMergedOnePerPass) {
    const ScopedDataRoot root;
    const fs::path folder = TFAirTrafficController::cachePath();
    store(folder / "sessions.json-1.json", R"({"bundle_info":{"v":1},"device_info":{"m":"a"},"events":[1,2]})");
    store(folder / "sessions.json-2.json", R"({"bundle_info":{"v":1},"device_info":{"m":"b"},"events":[3]})");
    store(folder / "sessions.json-3.json", R"({"device_info":{"m":"a"},"events":[4]})");
    store(folder / "sessions.json-4.json", R"({"bundle_info":{"v":1},"device_info":{"m":"a"},"events":["\u00e9"]})");
    store(folder / "sessions.json-5.json", "[not json");

    TFJSONDeserializer reader;
    ASSERT_TRUE(reader.getEventData());
    const auto& bodies = reader.eventDataArray();
    ASSERT_EQ(bodies.size(), 4u);
    // First pass: body 3 and the broken body 5 go on unchanged, 1 and 4 merge; second pass: 2.
    EXPECT_EQ(text(bodies[0]), R"({"device_info":{"m":"a"},"events":[4]})");
    EXPECT_EQ(text(bodies[1]), "[not json");
    const JXRef merged = decode(bodies[2]);
    ASSERT_TRUE(merged);
    const std::string expected = R"({"bundle_info":{"v":1},"device_info":{"m":"a"},"events":[1,2,"\u00e9"]})";
    EXPECT_TRUE(merged->isEqual(*decode(mv::Data(expected.begin(), expected.end()))));
    EXPECT_NE(text(bodies[2]).find("\\u00e9"), std::string::npos);  // written with non-ASCII escapes
    EXPECT_NE(text(bodies[3]).find(R"("m":"b")"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(TFDeserializer, DatesAreWrittenAsSecondsSince1970) {
    const JXRef date = std::make_shared<JXOpaque>(mv::Value(mv::Date::fromUnixSeconds(1500)));
    const JXRef number = TFJSONDeserializer::customSerializations(date);
    EXPECT_EQ(dynamic_cast<const JXNumber&>(*number).doubleValue(), 1500.0);
    const JXRef uuid = std::make_shared<JXOpaque>(mv::Value(mv::Uuid{}));
    EXPECT_EQ(TFJSONDeserializer::customSerializations(uuid)->description(), mv::Uuid{}.string());
}

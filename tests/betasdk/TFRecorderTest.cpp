// The recorder's pieces that need no service: its state files and the batch filter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FreshDataRoot.h"
#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFStateFiles.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXDictionary.h"

using namespace mv::betasdk;
namespace fs = std::filesystem;

namespace {

// Reads raw bytes, since stream buffer iterators skip no whitespace. A file that can't be opened
// gives an empty vector, so a comparison fails instead of throwing.
std::vector<uint8_t> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TFRecorder : public FreshDataRoot {};

}  // namespace

TEST_F(TFRecorder, StateFilesHoldOneMsgPackValue) {
    const fs::path folder = TFAirTrafficController::cachePath();
    tf_pack_file(folder / "one.mpack", JKDictionaryCreate({{JXString::make("a"), JXNumber::makeSigned(5)}}, false));
    // In MessagePack 0x81 is a map of one pair (0x80 + 1) and 0xa1 a string of one byte (0xa0 +
    // 1). The value 5 is therefore stored as the text "5", not as an integer.
    EXPECT_EQ(readAll(folder / "one.mpack"), (std::vector<uint8_t>{0x81, 0xa1, 'a', 0xa1, '5'}));
    // Numbers as their 32-bit value, anything else by its description; nothing for no entries.
    tf_pack_file(folder / "two.mpack", JKDictionaryCreate({{JXString::make("n"), JXNumber::makeSigned(4294967297)},
                                                           {JXString::make("z"), JXNull::null()}},
                                                          false));
    const auto two = readAll(folder / "two.mpack");
    const std::string text(two.begin(), two.end());
    EXPECT_EQ(two.at(0), 0x82);
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1. The literal is split because "\xa11" would
    // be read as one longer hex escape.
    EXPECT_NE(text.find("\xa1n\xa1" "1"), std::string::npos);
    // 0xa6 announces the six bytes of "<null>". Searching for each pair leaves the order of the
    // entries open.
    EXPECT_NE(text.find("\xa1z\xa6<null>"), std::string::npos);
    tf_pack_file(folder / "none.mpack", JKDictionaryCreate(std::vector<std::pair<JXRef, JXRef>>{}, false));
    EXPECT_FALSE(fs::exists(folder / "none.mpack"));
    tf_write_uint32_file(folder / "start.mpack", 0x01020304);
    // 0xce marks an unsigned 32-bit integer, followed by its four bytes with the highest first.
    EXPECT_EQ(readAll(folder / "start.mpack"), (std::vector<uint8_t>{0xce, 1, 2, 3, 4}));
}

TEST_F(TFRecorder, BatchesAdmitTheSDKsOwnEventTypesByPermission) {
    struct Row {
        const char* type;
        TFSendPermissions permissions;
        bool allowed;
    };
    // The flags stand in the order sessions, checkpoints, logs, crashes.
    const TFSendPermissions none{}, sessions{true, false, false, false}, checkpoints{false, true, false, false},
        logs{false, false, true, false}, crashes{false, false, false, true}, all{true, true, true, true};
    // Feedback, answers and low memory pass with no permission at all, while Error is refused even
    // with all four.
    const Row rows[] = {
        {TFEventType::SessionStart, sessions, true}, {TFEventType::SessionEnd, checkpoints, false},
        {TFEventType::SessionPause, sessions, true}, {TFEventType::Checkpoint, checkpoints, true},
        {TFEventType::Checkpoint, sessions, false},  {TFEventType::Log, logs, true},
        {TFEventType::Crash, crashes, true},         {TFEventType::Crash, logs, false},
        {TFEventType::Feedback, none, true},         {TFEventType::FeedbackCustom, none, true},
        {TFEventType::Answer, none, true},           {TFEventType::LowMemory, none, true},
        {TFEventType::Error, all, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TFAirTrafficController::isAllowedType(TFAirTrafficController::eventType(row.type), row.permissions),
                  row.allowed)
            << row.type;
    // Texts decoded from a file are not the SDK's constants and never pass.
    EXPECT_FALSE(TFAirTrafficController::isAllowedType(JXString::make("session_start"), all));
}

// Records leave a list by value; the others stay in their order. No questions are kept apart
// from the manifest.
TEST_F(TFRecorder, RemovedRecordsLeaveTheListAndNoQuestionsAreKeptApart) {
    auto record = [](int n) { return JKDictionaryCreate({{JXString::make("n"), JXNumber::makeSigned(n)}}, false); };
    TFRecordList list;
    list.records = {record(1), record(2), record(3), record(2)};
    const JXRef kept = list.records[2];
    // The new record(2) equals two entries and takes both out, the first entry is passed as
    // itself, and record(9) matches nothing and is ignored. Of 1, 2, 3, 2 only 3 stays.
    TFAirTrafficController::removeObjects({record(2), list.records[0], record(9)}, list);
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0], kept);

    const JXRef none = TFAirTrafficController().getQuestions();
    // The cast pointer is only borrowed, so `none` has to stay in scope while it is used. No
    // questions means an empty dictionary here, not a null reference.
    const auto* questions = dynamic_cast<const TrialFrameJXDictionary*>(none.get());
    ASSERT_TRUE(questions);
    EXPECT_EQ(questions->count(), 0u);
}

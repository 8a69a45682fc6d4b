/*
 * Checks the frame layer in both directions and the text given for codes. Builder functions turn
 * codes and data into bytes, a byte buffer collects them as a connection would, and the reader
 * cuts them into frames that the body parsers split into code, result and data. The reader leaves
 * an incomplete frame in the buffer for the next call, so the cutting test depends on its order of
 * append and feed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/TintoraCodes.h"
#include "device/DCByteBuffer.h"
#include "device/TintoraFrame.h"

using mv::Data;

namespace {

// Results add up over successive feeds, so a test assigns an empty value before it counts afresh.
struct Cut {
    std::vector<mv::TintoraFrame> frames;
    int skipped = 0;
    void feed(mv::DCByteBuffer& buffer) {
        mv::readTintoraFrames(
            buffer, [&](mv::TintoraFrame f) { frames.push_back(std::move(f)); }, [&](mv::TintoraCutStep, size_t count) { skipped += int(count); });
    }
};

Data operator+(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(TintoraFrame, BuildsTheThreeFrameKinds) {
    EXPECT_EQ(mv::tintoraCommandFrame(mv::kTintoraCommandCode_GET_FW_INFO, {}),
              (Data{0x55, 0xAA, 0, 0, 0, 2, 0x77, 0x01}));
    // The four bytes after the preamble hold the body length, high byte first: 2 for the command,
    // 2 for the result and 1 for data make 5.
    EXPECT_EQ(mv::tintoraResponseFrame(0x7701, 0x3301, {0x31}), (Data{0x55, 0xAA, 0, 0, 0, 5, 0x77, 0x01, 0x33, 0x01, 0x31}));
    EXPECT_EQ(mv::tintoraMessageFrame(0x2259, {}), (Data{0x55, 0xBB, 0, 0, 0, 2, 0x22, 0x59}));
}

TEST(TintoraFrame, CutsSplitJoinedAndDamagedInput) {
    const Data response = mv::tintoraResponseFrame(0x7812, 0x3301, {1, 2, 3});
    const Data message = mv::tintoraMessageFrame(0x2204, {});
    mv::DCByteBuffer buffer;
    Cut cut;
    // Three stray bytes, then a response that arrives one byte at a time.
    buffer.append({0x00, 0x55, 0x13});
    // Feeding before each append shows the reader every incomplete prefix, from 0 to 12 of the 13
    // bytes; none may yield a frame.
    for (const uint8_t b : response) {
        cut.feed(buffer);
        EXPECT_TRUE(cut.frames.empty());
        buffer.append(&b, 1);
    }
    cut.feed(buffer);
    ASSERT_EQ(cut.frames.size(), 1u);
    // The stray 0x55 could start a preamble, but 0x13 follows it, so it is dropped too. The sum
    // covers all feeds, so each stray byte is counted once.
    EXPECT_EQ(cut.skipped, 3);
    auto parsed = mv::parseTintoraResponse(cut.frames[0]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->commandCode, 0x7812);
    EXPECT_EQ(parsed->resultCode, 0x3301);
    EXPECT_EQ(parsed->data, (Data{1, 2, 3}));

    // Two frames in one read, after a header announcing more than any frame may hold.
    buffer.append(Data{0x55, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF} + message + response);
    // Without this reset the totals would be 9 skipped bytes and 3 frames.
    cut = {};
    cut.feed(buffer);
    EXPECT_EQ(cut.skipped, 6);  // the whole bogus header goes
    ASSERT_EQ(cut.frames.size(), 2u);
    EXPECT_EQ(cut.frames[0].preamble, mv::kTintoraMessagePreamble);
    auto body = mv::parseTintoraCodedBody(cut.frames[0]);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->code, 0x2204);
    // A body holding just its code gives no rest at all, not an empty one.
    EXPECT_FALSE(body->rest.has_value());
    EXPECT_TRUE(buffer.empty());
}

TEST(TintoraFrame, ShortBodiesAreNotFrames) {
    // Builds the frame directly, because the builders cannot make a body shorter than its codes.
    const auto frameOf = [](Data body) { return mv::TintoraFrame{mv::kTintoraCommandPreamble, std::move(body)}; };
    EXPECT_FALSE(mv::parseTintoraResponse(frameOf({0x77, 0x01, 0x33})));
    EXPECT_FALSE(mv::parseTintoraCodedBody(frameOf({0x22})));
    // Four bytes, two codes of two bytes each, are the shortest response; its data is then absent.
    auto empty = mv::parseTintoraResponse(frameOf({0x77, 0x01, 0x33, 0x01}));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->data.has_value());
}

TEST(TintoraCodes, NameTexts) {
    struct Case {
        std::string (*name)(uint16_t);
        uint16_t code;
        const char* text;
    } cases[] = {
        {mv::tintoraCommandCodeString, 0x7701, "CMD_GET_FW_INFO (0x7701)"},
        {mv::tintoraCommandCodeString, 0x970A, "CMD_GET_TIME (0x970A)"},
        {mv::tintoraCommandCodeString, 0x7706, "Unknown (0x7706)"},
        {mv::tintoraResultCodeString, 0x3323, "ERROR_SYSTEM_BUSY (0x3323)"},
        {mv::tintoraResultCodeString, 0, "ERROR_OK (0x3301)"},
        {mv::tintoraResultCodeString, 0x3301, "ERROR_OK (0x3301)"},
        {mv::tintoraResultCodeString, 0xFFFF, "ERROR_TIMEOUT (0xFFFF)"},
        {mv::tintoraResultCodeString, 0x330C, "Unknown (0x330C)"},
        {mv::tintoraResultCodeString, 0x3317, "ERROR_FANDEC_NAME_NOT_EXIST (0x3317)"},
        {mv::tintoraMessageCodeString, 0x2259, "kTintoraMessageCode_BT_OFF"},
        {mv::tintoraMessageCodeString, 0x2250, "kTintoraMessageCode_APERATURE_CHANGED"},
        {mv::tintoraMessageCodeString, 0x2202, "Unknown (0x2202)"},
        {mv::tintoraMessageCodeString, 0, "Unknown (0x0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name(c.code), c.text) << std::hex << c.code;

    const auto codes = mv::tintoraCommandCodes();
    EXPECT_EQ(codes.size(), 54u);
    for (const uint16_t absent : {0x7717, 0x7720, 0x7721, 0x7722, 0x7723, 0x7725})
        EXPECT_EQ(std::count(codes.begin(), codes.end(), absent), 0) << std::hex << absent;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x970A), 1);
    // Searching backwards from position 0 can match only at the start, so 0 means the prefix is
    // there. A listed code without a name would give "Unknown" and fail.
    for (const uint16_t code : codes) EXPECT_EQ(mv::tintoraCommandCodeString(code).rfind("CMD_", 0), 0u);
}

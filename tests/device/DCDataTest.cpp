/*
 * Pins down the bytes DCData writes and reads, and where its offset stands afterwards. A codec
 * from mutableWithSwap() builds up a buffer, while one made from given bytes is for reading and
 * throws on a write. Swapping makes integers big-endian but leaves floats in little-endian order.
 */
#include <gtest/gtest.h>

#include "device/DCData.h"
#include "platform/foundation/Exception.h"

using mv::Data;
using mv::DCData;

TEST(DCData, WritesBigEndianIntegersHostFloatsAndTerminatedStrings) {
    DCData out = DCData::mutableWithSwap(true);
    out.writeShort(0x1234);
    out.writeLong(1);
    out.writeFloat(1.0f);
    out.writeUTF16LEString("UTC");
    out.writeASCIIString("UTC");
    out.writeData({0xAB});
    out.writeUTF16BEString("A");
    out.writeASCIIString("\xC3\xA9");  // no ASCII form: only the terminator
    EXPECT_EQ(out.data(), (Data{0x12, 0x34, 0, 0, 0, 1, 0x00, 0x00, 0x80, 0x3F, 0x55, 0, 0x54, 0, 0x43, 0, 0, 0,
                                0x55, 0x54, 0x43, 0, 0xAB, 0x00, 0x41, 0, 0, 0}));
    EXPECT_EQ(out.offset(), out.data().size());

    DCData unswapped = DCData::mutableWithSwap(false);
    unswapped.writeFloat(1.0f);
    unswapped.writeShort(0x1234);
    EXPECT_EQ(unswapped.data(), (Data{0x00, 0x00, 0x80, 0x3F, 0x34, 0x12}));
}

TEST(DCData, WritingOverExistingBytesReplacesThem) {
    DCData out = DCData::mutableWithSwap(true);
    out.writeLong(0x01020304);
    // Two bytes written at offset 1 replace 02 and 03, and the buffer keeps its length of four.
    out.setOffset(1);
    out.writeShort(0x0A0B);
    EXPECT_EQ(out.data(), (Data{1, 0x0A, 0x0B, 4}));
}

TEST(DCData, ReadsFieldsAndStopsAtTheEnd) {
    DCData in({0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x80, 0x3F, 0x07}, true);
    EXPECT_EQ(in.readShort(), 0x1234);
    EXPECT_EQ(in.readLong(), -2);
    EXPECT_EQ(in.readFloat(), 1.0f);
    // The three fields above take 2 + 4 + 4 = 10 of the 11 bytes. A block that does not fit gives
    // nothing and leaves the offset alone, whereas readByte() at the end throws.
    EXPECT_FALSE(in.readDataOfSize(2).has_value());  // one byte more than remains
    EXPECT_EQ(in.offset(), 10u);
    EXPECT_EQ(in.readDataOfSize(1), (Data{0x07}));
    EXPECT_TRUE(in.endOfFile());
    EXPECT_THROW(in.readByte(), mv::Exception);
    EXPECT_THROW(in.setOffset(11), mv::Exception);
    EXPECT_EQ(in.mutableData(), nullptr);
    EXPECT_THROW(in.writeByte(1), mv::Exception);
}

TEST(DCData, StringReadersFindTheirTerminatorOrGiveNothing) {
    DCData ascii({0x41, 0x42, 0x00, 0x43}, true);
    EXPECT_EQ(ascii.readASCIIString(), "AB");
    EXPECT_EQ(ascii.offset(), 3u);
    // Without a terminator the rest is used up: no string, and the offset at the end.
    EXPECT_EQ(ascii.readASCIIString(), std::nullopt);
    EXPECT_EQ(ascii.offset(), 4u);

    DCData le({0x55, 0x00, 0xE9, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}, true);
    EXPECT_EQ(le.readUTF16LEString(), "U\xC3\xA9");
    EXPECT_EQ(le.readUTF16LEString(), "\xF0\x9F\x98\x80");  // a surrogate pair
    EXPECT_TRUE(le.endOfFile());

    DCData odd({0x41, 0x00, 0x42}, true);  // odd length, no terminator
    EXPECT_EQ(odd.readUTF16LEString(), std::nullopt);
    // Only the whole pair 41 00 is used up; the single byte left over cannot form a UTF-16 unit.
    EXPECT_EQ(odd.offset(), 2u);

    DCData be({0x00, 0x41, 0x00, 0x00}, true);
    EXPECT_EQ(be.readUTF16BEString(), "A");
}

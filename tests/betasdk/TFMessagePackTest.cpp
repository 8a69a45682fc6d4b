/*
 * Checks MessagePack output at three levels: packers that append to a memory buffer, a converter
 * that turns object trees into bytes, and readers and writers that work on a file descriptor. The
 * first two are compared with exact bytes, with the text a test decoder makes of them, or with
 * both. The descriptor tests read back what they wrote, in the same order, because a pipe or a
 * file offset only moves past what was consumed. Failure results are part of the contract and
 * differ between the functions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "MsgPackTestDecoder.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TFMsgPackBuffer.h"
#include "betasdk/TFMsgPackDescriptor.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"

using namespace mv::betasdk;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs one in-memory packer on a fresh buffer and answers the bytes it wrote.
Bytes packed(const std::function<bool(TFPackBuffer&)>& pack) {
    TFPackBuffer b;
    // Asks for five bytes, fewer than the nine of a 64-bit scalar, so the packers have to see to
    // further room themselves.
    EXPECT_TRUE(tf_msgpack_reserve(b, 5));
    EXPECT_TRUE(pack(b));
    // The position points one past the last byte written. The bytes are copied out before the
    // buffer is released, which is the caller's job and goes through free.
    Bytes out(b.start, b.position);
    std::free(b.start);
    return out;
}

// Clamping to the real size makes output that is too short fail the comparison instead of reading
// past its end.
Bytes head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + long(std::min(n, bytes.size()))); }

JXRef str(const std::string& s) { return JXString::make(s); }

// A conversion that gives nothing makes value() throw, so the null case below calls the converter
// directly.
Bytes convertArray(std::vector<JXRef> items) {
    return TFMessagePack().convertArray(JKArrayCreate(std::move(items), false)).value();
}

}  // namespace

TEST(TFMsgPackBuffer, EveryScalarFormIsWrittenBigEndianInItsOwnForm) {
    struct Case {
        std::function<bool(TFPackBuffer&)> pack;
        Bytes bytes;
        std::string decoded;
    };
    // The packer called picks the width, not the value: 1 through the int8 packer is d0 01, not a
    // one-byte integer, and 300 through the int32 packer is d2 followed by 0x0000012c.
    const Case cases[] = {
        {[](auto& b) { return tf_pack_nil(b); }, {0xc0}, "nil"},
        {[](auto& b) { return tf_pack_bool(b, true); }, {0xc3}, "true"},
        {[](auto& b) { return tf_pack_bool(b, false); }, {0xc2}, "false"},
        {[](auto& b) { return tf_pack_uint8(b, 0); }, {0xcc, 0x00}, "uint8:0"},
        {[](auto& b) { return tf_pack_uint8(b, 255); }, {0xcc, 0xff}, "uint8:255"},
        {[](auto& b) { return tf_pack_uint16(b, 65535); }, {0xcd, 0xff, 0xff}, "uint16:65535"},
        {[](auto& b) { return tf_pack_uint32(b, 0x01020304); }, {0xce, 1, 2, 3, 4}, "uint32:16909060"},
        {[](auto& b) { return tf_pack_uint64(b, UINT64_MAX); }, {0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "uint64:18446744073709551615"},
        {[](auto& b) { return tf_pack_int8(b, -128); }, {0xd0, 0x80}, "int8:-128"},
        {[](auto& b) { return tf_pack_int8(b, 1); }, {0xd0, 0x01}, "int8:1"},
        {[](auto& b) { return tf_pack_int16(b, -2); }, {0xd1, 0xff, 0xfe}, "int16:-2"},
        {[](auto& b) { return tf_pack_int32(b, 300); }, {0xd2, 0x00, 0x00, 0x01, 0x2c}, "int32:300"},
        {[](auto& b) { return tf_pack_int64(b, INT64_MIN); }, {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0},
         "int64:-9223372036854775808"},
        {[](auto& b) { return tf_pack_float(b, 1.5f); }, {0xca, 0x3f, 0xc0, 0x00, 0x00}, "float32:1.5"},
        {[](auto& b) { return tf_pack_double(b, 1.5); }, {0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, "float64:1.5"},
        {[](auto& b) { return tf_pack_double(b, -0.1); }, {0xcb, 0xbf, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a},
         "float64:-0.10000000000000001"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = packed(c.pack);
        EXPECT_EQ(bytes, c.bytes) << c.decoded;
        EXPECT_EQ(msgpacktest::Reader::describe(bytes), c.decoded);
    }
}

TEST(TFMsgPackBuffer, RawArrayAndMapLengthsChooseTheirFormAtEachBoundary) {
    struct Case {
        uint64_t length;
        Bytes header;
        std::string form;
    };
    // The short form ends at 15 although its length field has five bits: 16 and 31 both expect da
    // and a two-byte length. 65536 is the first length that no longer fits two bytes.
    const Case raws[] = {{0, {0xa0}, "fixraw"},           {15, {0xaf}, "fixraw"},
                         {16, {0xda, 0x00, 0x10}, "raw16"}, {31, {0xda, 0x00, 0x1f}, "raw16"},
                         {65535, {0xda, 0xff, 0xff}, "raw16"}, {65536, {0xdb, 0x00, 0x01, 0x00, 0x00}, "raw32"}};
    for (const Case& c : raws) {
        const std::string text(c.length, 'x');
        const Bytes bytes = packed([&](auto& b) { return tf_pack_raw(b, text.data(), text.size()); });
        EXPECT_EQ(head(bytes, c.header.size()), c.header) << c.length;
        EXPECT_EQ(msgpacktest::Reader::describe(bytes), c.form + ":\"" + text + "\"");
    }
    // The short form carries the count in the low four bits, so 15 gives 0x90 | 15 = 0x9f and 16
    // needs the two-byte count.
    const Case arrays[] = {{0, {0x90}, "fixarray"},          {15, {0x9f}, "fixarray"},
                           {16, {0xdc, 0x00, 0x10}, "array16"}, {65535, {0xdc, 0xff, 0xff}, "array16"},
                           {65536, {0xdd, 0x00, 0x01, 0x00, 0x00}, "array32"}};
    for (const Case& c : arrays) {
        const Bytes bytes = packed([&](auto& b) {
            bool ok = tf_pack_array(b, c.length);
            // The header only announces a count, so that many elements must follow for the decoder
            // to read a whole array. After a failure nothing more is packed.
            for (uint64_t i = 0; i < c.length; ++i) ok = ok && tf_pack_nil(b);
            return ok;
        });
        EXPECT_EQ(head(bytes, c.header.size()), c.header) << c.length;
        // rfind with position 0 matches only at the start, so this is a prefix test that leaves
        // the long element list uncompared.
        EXPECT_EQ(msgpacktest::Reader::describe(bytes).rfind(c.form + "[", 0), 0u) << c.length;
    }
    const Case maps[] = {{0, {0x80}, "fixmap"},         {15, {0x8f}, "fixmap"},
                         {16, {0xde, 0x00, 0x10}, "map16"}, {65535, {0xde, 0xff, 0xff}, "map16"},
                         {65536, {0xdf, 0x00, 0x01, 0x00, 0x00}, "map32"}};
    for (const Case& c : maps) {
        const Bytes bytes = packed([&](auto& b) {
            bool ok = tf_pack_map(b, c.length);
            // A map's count is in pairs: 16 announces 16 keys and 16 values, written alternately.
            // The loop index keeps the keys distinct.
            for (uint64_t i = 0; i < c.length; ++i) ok = ok && tf_pack_uint32(b, uint32_t(i)) && tf_pack_nil(b);
            return ok;
        });
        EXPECT_EQ(head(bytes, c.header.size()), c.header) << c.length;
        EXPECT_EQ(msgpacktest::Reader::describe(bytes).rfind(c.form + "{", 0), 0u) << c.length;
    }
}

TEST(TFMessagePack, ObjectsAreWrittenByKindAndTypeCode) {
    EXPECT_EQ(convertArray({JXNull::null()}), (Bytes{0x91, 0xc0}));
    EXPECT_EQ(convertArray({}), (Bytes{0x90}));
    EXPECT_EQ(TFMessagePack().convertDictionary(JKDictionaryCreate(std::vector<JXHashTableEntry>{}, false)).value(),
              (Bytes{0x80}));
    EXPECT_EQ(TFMessagePack().convertArray(nullptr), std::nullopt);

    // The type code "i" fixes the form at int32, though 300 would fit in 16 bits.
    EXPECT_EQ(convertArray({std::make_shared<JXNumber>("i", int64_t{300})}), (Bytes{0x91, 0xd2, 0, 0, 0x01, 0x2c}));
    EXPECT_EQ(convertArray({JXNumber::makeDouble(1.5)}), (Bytes{0x91, 0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}));
    // Boolean numbers go out as int8 0 and 1, not as the c2 and c3 of the bool packer.
    EXPECT_EQ(convertArray({JXNumber::no(), JXNumber::yes()}), (Bytes{0x92, 0xd0, 0x00, 0xd0, 0x01}));
    EXPECT_EQ(convertArray({std::make_shared<JXNumber>("v", int64_t{0})}), (Bytes{0x91, 0xc0}));

    // 86400 seconds is one day after the epoch. The date's text has 25 characters and so takes
    // raw16, while the two data bytes and the 15 letters stay within fixraw.
    const JXRef date = std::make_shared<JXOpaque>(mv::Value(mv::Date::fromUnixSeconds(86400)));
    const JXRef data = std::make_shared<JXData>(mv::Data{1, 2});
    EXPECT_EQ(msgpacktest::Reader::describe(convertArray({date, data, str(std::string(15, 'a'))})),
              "fixarray[raw16:\"1970-01-02 00:00:00 +0000\",fixraw:\"\x01\x02\",fixraw:\"aaaaaaaaaaaaaaa\"]");
    const Bytes scalars = convertArray({std::make_shared<JXNumber>("C", uint64_t{200}),
                                        std::make_shared<JXNumber>("S", uint64_t{2}),
                                        std::make_shared<JXNumber>("L", uint64_t{3})});
    EXPECT_EQ(msgpacktest::Reader::describe(scalars), "fixarray[uint8:200,uint16:2,uint32:3]");
    // A code that names no number type, such as "{x}", falls back to the number's text, written as
    // raw.
    EXPECT_EQ(msgpacktest::Reader::describe(convertArray({std::make_shared<JXNumber>("s", int64_t{-4}),
                                                          std::make_shared<JXNumber>("f", 0.5),
                                                          std::make_shared<JXNumber>("{x}", int64_t{7})})),
              "fixarray[int16:-4,float32:0.5,fixraw:\"7\"]");
}

TEST(TFMessagePack, CollectionSizesAtTheirBoundaries) {
    std::vector<std::pair<JXRef, JXRef>> members;
    for (int i = 0; i < 16; ++i) members.emplace_back(str("k" + std::to_string(i)), JXNumber::makeSigned(i));
    const Bytes map = TFMessagePack().convertDictionary(JKDictionaryCreate(members, false)).value();
    // Sixteen members are the first count past fixmap. Only the header is checked, so the order of
    // the members stays open.
    EXPECT_EQ(head(map, 3), (Bytes{0xde, 0x00, 0x10}));
    EXPECT_EQ(msgpacktest::Reader::describe(map).rfind("map16{", 0), 0u);

    const Bytes list = convertArray(std::vector<JXRef>(70000, JXNull::null()));
    // 70000 is 0x00011170, so the four count bytes are 00 01 11 70, and the c0 after them is the
    // first nil.
    EXPECT_EQ(head(list, 6), (Bytes{0xdd, 0x00, 0x01, 0x11, 0x70, 0xc0}));
    EXPECT_EQ(list.size(), 5u + 70000u);
}

TEST(TFMessagePack, MembersDeeperThanTheNestingLimitAreCutOffAsNil) {
    // Lists nested `lists` deep around the number 1: the number lies `lists` collections deep.
    for (const unsigned lists : {JXMaximumNestingDepth, JXMaximumNestingDepth + 1}) {
        JXRef object = JXNumber::makeSigned(1);
        // Wraps from the inside out: the first list made ends up innermost.
        for (unsigned i = 0; i < lists; ++i) object = JKArrayCreate({object}, false);
        // Each one-element list is a single 0x91. One level past the limit that byte is still
        // written for the innermost list, and nil takes the number's place, so the announced count
        // of one holds.
        Bytes expected(lists, 0x91);
        if (lists > JXMaximumNestingDepth) expected.push_back(0xc0);
        else expected.insert(expected.end(), {0xd3, 0, 0, 0, 0, 0, 0, 0, 1});
        EXPECT_EQ(TFMessagePack().convertArray(object).value(), expected) << lists;
    }
}

TEST(TFMsgPackDescriptor, WritersAndReadersRoundTripThroughAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string sixteen(16, 's');
    const std::string big(70000, 'b');
    // All the writes come before the first read, so together they must fit in the pipe's buffer or
    // the test would block. The reads below follow the same order.
    EXPECT_EQ(tf_msgpack_write_uint32(fds[1], 0xdeadbeef), 1);
    EXPECT_EQ(tf_msgpack_write_raw(fds[1], "sent", 4), 1);
    EXPECT_EQ(tf_msgpack_write_raw(fds[1], sixteen.data(), uint32_t(sixteen.size())), 1);
    EXPECT_EQ(tf_msgpack_write_array_header(fds[1], 3), 1);
    EXPECT_EQ(tf_msgpack_write_array_header(fds[1], 70000), 1);
    EXPECT_EQ(tf_msgpack_write_map_header(fds[1], 16), 1);
    EXPECT_EQ(tf_msgpack_write_raw(fds[1], "too long", 8), 1);
    // With the write end closed, the last read meets the end of the pipe instead of waiting for
    // more.
    close(fds[1]);

    char buffer[40];
    EXPECT_EQ(tf_msgpack_read_uint32(fds[0]), 0xdeadbeef);
    EXPECT_EQ(tf_msgpack_read_raw(fds[0], buffer, 6), 4);
    // The buffer starts uninitialized, so the two zeros after "sent" were put there by the reader.
    EXPECT_EQ(std::string(buffer, 6), std::string("sent\0\0", 6));
    EXPECT_EQ(tf_msgpack_read_raw(fds[0], buffer, 16), 16);  // exactly the size: no terminating zero
    EXPECT_EQ(std::string(buffer, 16), sixteen);
    EXPECT_EQ(tf_msgpack_read_fixarray_count(fds[0]), 3);
    EXPECT_EQ(tf_msgpack_read_array32_count(fds[0]), 70000);
    uint8_t mapHeader[3];
    ASSERT_EQ(read(fds[0], mapHeader, 3), 3);
    EXPECT_EQ(Bytes(mapHeader, mapHeader + 3), (Bytes{0xde, 0x00, 0x10}));
    // The header is consumed before the refusal and the body is not, so the next plain read starts
    // at the "t" of "too long".
    EXPECT_EQ(tf_msgpack_read_raw(fds[0], buffer, 4), -1);  // longer than the buffer: left unread
    ASSERT_EQ(read(fds[0], buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "too long");
    EXPECT_EQ(tf_msgpack_read_uint32(fds[0]), -1);  // the end of the pipe
    close(fds[0]);

    EXPECT_EQ(tf_msgpack_write_uint32(-1, 1), 0);
    EXPECT_EQ(tf_msgpack_write_raw(-1, "x", 1), 0);
    EXPECT_EQ(tf_msgpack_read_raw(-1, buffer, 4), -1);
    // 255 cannot be a real count, since a fixarray holds at most 15 elements.
    EXPECT_EQ(tf_msgpack_read_fixarray_count(-1), 255);
    EXPECT_EQ(tf_msgpack_read_array32_count(-1), -1);
}

TEST(TFMsgPackDescriptor, FilesOpenForWritingAndUpdate) {
    // The variable must be set, as building a string from a null pointer is undefined.
    const std::string path = std::string(std::getenv("MYVELTORA_HOME")) + "/state.mpack";
    int fd = tf_msgpack_open_update(path.c_str());  // missing: made empty
    ASSERT_NE(fd, -1);
    EXPECT_EQ(tf_msgpack_write_raw(fd, "0123456789abcdef0123456789abcdef0123", 36), 1);
    tf_msgpack_close(fd);

    fd = tf_msgpack_open_update(path.c_str());
    char session[40];
    // The 36 bytes leave room for a terminating zero in the 40, which the string built from the
    // bare pointer below relies on.
    EXPECT_EQ(tf_msgpack_read_raw(fd, session, sizeof session), 36);
    EXPECT_EQ(std::string(session), "0123456789abcdef0123456789abcdef0123");
    tf_msgpack_close(fd);

    fd = tf_msgpack_open_write(path.c_str());
    const uint8_t nil = 0xc0;
    ASSERT_EQ(write(fd, &nil, 1), 1);
    // Reading and writing share one file offset, so it has to go back to reach the byte just
    // written.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(tf_msgpack_read_raw(fd, session, sizeof session), -1);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);  // the other type's byte is left for the next reader
    EXPECT_EQ(tf_msgpack_read_fixarray_count(fd), 255);
    tf_msgpack_close(fd);
    tf_msgpack_close(-1);
}

/*
 * Checks two low-level helpers: a byte buffer that begins in storage lent by the caller and moves
 * to the heap when it must grow, and the conversion of one UTF-8 sequence to a code point. The
 * buffer test follows a single buffer from setup to release, each step building on the state left
 * by the one before. The conversion test runs a table of byte sequences through one call and
 * compares the result, the code point and how far the input was consumed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "betasdk/JXManagedBuffer.h"

using namespace mv::betasdk;

TEST(JXManagedBuffer, StaysInCallerStorageUntilOutgrownThenOwnsHeapMemory) {
    uint8_t storage[64];
    JXManagedBuffer buffer;
    buffer.granularity = 32;
    buffer.setToStackBuffer(storage, sizeof storage);
    // A known fill, so that the checks after each growth can tell whether the old contents were
    // carried over.
    std::memset(storage, 'x', sizeof storage);

    EXPECT_EQ(jx_managedBuffer_resize(&buffer, 64), storage);
    EXPECT_EQ(jx_managedBuffer_resize(&buffer, 40), storage);  // 40 rounds up to 64: nothing to do
    EXPECT_EQ(buffer.flags & JXManagedBufferLocationMask, uint32_t(JXManagedBufferOnStack));
    EXPECT_EQ(buffer.flags & JXManagedBufferMustFree, 0u);

    // One byte over the storage: 65 rounds up to 3 * 32 = 96, so the buffer has to leave the
    // caller's array.
    uint8_t* grown = jx_managedBuffer_resize(&buffer, 65);
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, storage);
    EXPECT_EQ(buffer.length, 96u);  // rounded up to the granularity
    // Compares the whole flag word, so a leftover stack bit would fail too.
    EXPECT_EQ(buffer.flags, uint32_t(JXManagedBufferOnHeap | JXManagedBufferMustFree));
    EXPECT_EQ(std::vector<uint8_t>(grown, grown + 64), std::vector<uint8_t>(64, 'x'));

    grown = jx_managedBuffer_resize(&buffer, 1000);  // a heap buffer is reallocated
    ASSERT_NE(grown, nullptr);
    // 31 * 32 = 992 is too small for 1000, so the length becomes 32 * 32.
    EXPECT_EQ(buffer.length, 1024u);
    EXPECT_EQ(grown[63], 'x');

    jx_managedBuffer_free(&buffer);  // released once (LeakSanitizer checks the rest)
    EXPECT_EQ(buffer.bytes, nullptr);
    EXPECT_EQ(buffer.length, 0u);
    // With both the location and the must-free bit cleared, nothing marks the buffer as owning
    // memory any more.
    EXPECT_EQ(buffer.flags & (JXManagedBufferLocationMask | JXManagedBufferMustFree), 0u);
}

TEST(ConvertSingleCodePointInUTF8, ClassifiesSequencesAsTheUnicodeTableOfWellFormedBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        JXConversionResult result;
        uint32_t codePoint;
        // Bytes consumed, counted from the start. A byte that does not continue the sequence is
        // left for the next call: E2 82 41 stops at 2, before the 41.
        size_t next;
    };
    // For example E2 82 AC gives 0x2 * 4096 + 0x02 * 64 + 0x2C = 0x20AC, and the 41 after it stays
    // unread. Results other than OK give the replacement character U+FFFD.
    const Case cases[] = {
        {{0xC3, 0xA9}, JXConversionOK, 0xE9, 2},
        {{0xE2, 0x82, 0xAC, 0x41}, JXConversionOK, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, JXConversionOK, 0x1F600, 4},
        {{0xF4, 0x8F, 0xBF, 0xBD}, JXConversionOK, 0x10FFFD, 4},
        // overlong, surrogate, beyond U+10FFFF and lead bytes that never start a sequence
        {{0xE0, 0x80, 0x80}, JXSourceIllegal, 0xFFFD, 3},
        {{0xED, 0xA0, 0x80}, JXSourceIllegal, 0xFFFD, 3},
        {{0xF5, 0x80, 0x80, 0x80}, JXSourceIllegal, 0xFFFD, 4},
        {{0xF4, 0x90, 0x80, 0x80}, JXSourceIllegal, 0xFFFD, 4},
        {{0xC0, 0x80}, JXSourceIllegal, 0xFFFD, 2},
        {{0xC1, 0xBF}, JXSourceIllegal, 0xFFFD, 2},
        {{0x80, 0x80}, JXSourceIllegal, 0xFFFD, 1},
        {{0xFF, 0x80}, JXSourceIllegal, 0xFFFD, 1},
        // noncharacters are well formed but illegal here
        {{0xEF, 0xBF, 0xBE}, JXSourceIllegal, 0xFFFD, 3},
        {{0xEF, 0xB7, 0x90}, JXSourceIllegal, 0xFFFD, 3},
        {{0xF0, 0x9F, 0xBF, 0xBF}, JXSourceIllegal, 0xFFFD, 4},
        // cut off by the end of the input, or by a byte that does not continue the sequence
        {{0xE2, 0x82}, JXSourceExhausted, 0xFFFD, 2},
        {{0xF0, 0x9F, 0x98}, JXSourceExhausted, 0xFFFD, 3},
        {{0xE2}, JXSourceExhausted, 0xFFFD, 1},
        {{0xE2, 0x82, 0x41}, JXSourceIllegal, 0xFFFD, 2},
        {{0xC3, 0x22}, JXSourceIllegal, 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        const uint8_t* next = nullptr;
        // Starts at a value no case expects, so the U+FFFD cases prove that the code point is
        // written on failure as well.
        uint32_t codePoint = 0;
        const auto result =
            ConvertSingleCodePointInUTF8(c.bytes.data(), c.bytes.data() + c.bytes.size(), &next, &codePoint);
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(codePoint, c.codePoint);
        EXPECT_EQ(size_t(next - c.bytes.data()), c.next);
    }
}

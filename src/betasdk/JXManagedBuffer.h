#pragma once
// A growable byte buffer that starts in its user's stack frame and moves to the heap only when
// outgrown, and the reader that takes one UTF-8 sequence apart. Shared by the SDK's JSON decoder
// and encoder.

#include <cstdint>

namespace mv::betasdk {

inline constexpr uint32_t JXManagedBufferOnStack = 1;
inline constexpr uint32_t JXManagedBufferOnHeap = 2;
inline constexpr uint32_t JXManagedBufferLocationMask = 3;
inline constexpr uint32_t JXManagedBufferMustFree = 4;

struct JXManagedBuffer {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint32_t flags = 0;
    uint32_t granularity = 0;

    // Points the buffer at caller-owned storage (typically an array in the caller's frame).
    void setToStackBuffer(uint8_t* storage, uint32_t size);
};

// Grows the buffer to at least wantedSize bytes (rounded up to its granularity); the contents are
// kept. Answers the byte pointer, or nullptr when memory ran out (the old heap memory is freed).
uint8_t* jx_managedBuffer_resize(JXManagedBuffer* buffer, uint64_t wantedSize);

// Frees owned heap memory and forgets the storage.
void jx_managedBuffer_free(JXManagedBuffer* buffer);

enum JXConversionResult : int {
    JXConversionOK = 0,
    JXSourceExhausted = 1,
    JXSourceIllegal = 3,
};

// Reads one UTF-8 sequence whose lead byte (at start, before end) is 0x80 or above. Sets *next past
// the bytes consumed and *codePoint to the code point, U+FFFD when the result is not JXConversionOK.
JXConversionResult ConvertSingleCodePointInUTF8(const uint8_t* start, const uint8_t* end, const uint8_t** next,
                                                uint32_t* codePoint);

// Whether a code point may stand in the SDK's JSON text: not U+0000, not a surrogate, not
// U+FDD0-U+FDEF and not U+xxFFFE/U+xxFFFF.
bool jx_isLegalCodePoint(uint32_t codePoint);

// Writes the code point as 1 to 4 UTF-8 bytes into out; answers the count.
int jx_appendUTF8(uint32_t codePoint, uint8_t* out);

}  // namespace mv::betasdk

/*
 * Manages a byte buffer whose flags record where its storage lives and whether it must be freed,
 * and converts between code points and UTF-8. A resize may move the bytes, so callers go on with
 * the address it returns, and jx_managedBuffer_free ends the buffer's use. The two halves share no
 * state: the reader checks the byte ranges first, then asks jx_isLegalCodePoint about the decoded
 * value.
 */
#include "betasdk/JXManagedBuffer.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace mv::betasdk {

// Frees nothing: a buffer that owns heap memory has to go through jx_managedBuffer_free first, or
// its block leaks once the MustFree flag is cleared.
void JXManagedBuffer::setToStackBuffer(uint8_t* storage, uint32_t size) {
    bytes = storage;
    length = size;
    flags = (flags & ~(JXManagedBufferLocationMask | JXManagedBufferMustFree)) | JXManagedBufferOnStack;
}

uint8_t* jx_managedBuffer_resize(JXManagedBuffer* buffer, uint64_t wantedSize) {
    assert(buffer != nullptr);
    uint64_t size = wantedSize;
    // With granularity 16, a wish for 20 bytes becomes (20 + 15) / 16 * 16 = 32; granularity 0
    // keeps the size as asked.
    if (buffer->granularity != 0) size = (size + buffer->granularity - 1) / buffer->granularity * buffer->granularity;
    if (buffer->length >= size) return buffer->bytes;
    // Lengths are 32-bit; a document that would need more is refused like exhausted memory.
    if (size > UINT32_MAX) return nullptr;

    if ((buffer->flags & JXManagedBufferLocationMask) != JXManagedBufferOnHeap) {
        assert((buffer->flags & JXManagedBufferMustFree) == 0);
        auto* heap = static_cast<uint8_t*>(std::malloc(size));
        if (heap == nullptr) return nullptr;
        // The old storage belongs to the caller, so it is copied from and not freed.
        if (buffer->bytes != nullptr && buffer->length > 0) std::memcpy(heap, buffer->bytes, buffer->length);
        buffer->bytes = heap;
        buffer->flags = (buffer->flags & ~JXManagedBufferLocationMask) | JXManagedBufferOnHeap | JXManagedBufferMustFree;
    } else {
        assert((buffer->flags & JXManagedBufferMustFree) != 0);
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer->bytes, size));
        if (grown == nullptr) {
            // A failed realloc leaves the old block allocated, so it is freed here and the buffer
            // emptied; after a failed malloc above, the buffer keeps its storage and contents.
            std::free(buffer->bytes);
            buffer->bytes = nullptr;
            buffer->length = 0;
            buffer->flags &= ~(JXManagedBufferLocationMask | JXManagedBufferMustFree);
            return nullptr;
        }
        buffer->bytes = grown;
    }
    buffer->length = static_cast<uint32_t>(size);
    return buffer->bytes;
}

void jx_managedBuffer_free(JXManagedBuffer* buffer) {
    if ((buffer->flags & JXManagedBufferMustFree) != 0) std::free(buffer->bytes);
    buffer->bytes = nullptr;
    buffer->length = 0;
    buffer->flags &= ~(JXManagedBufferLocationMask | JXManagedBufferMustFree);
}

bool jx_isLegalCodePoint(uint32_t c) {
    if (c == 0 || c > 0x10FFFF) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    // The mask drops the plane and the lowest bit, so one test catches the last two code points of
    // every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    return (c & 0xFFFE) != 0xFFFE;
}

// Does not check c, and out needs room for up to four bytes; U+20AC becomes E2 82 AC.
int jx_appendUTF8(uint32_t c, uint8_t* out) {
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = uint8_t(0xF0 | (c >> 18));
    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Trailing bytes announced by a lead byte of 0x80 or above; -1 for a byte that cannot lead.
int trailingBytes(uint8_t lead) {
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    return -1;
}

// The allowed range of the byte after the lead byte (the Unicode table of well-formed sequences).
bool secondByteAllowed(uint8_t lead, uint8_t b) {
    // E0 and F0 exclude second bytes that would make an overlong form, ED those that would give
    // surrogates, F4 those beyond U+10FFFF.
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
    }
}

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

JXConversionResult ConvertSingleCodePointInUTF8(const uint8_t* start, const uint8_t* end, const uint8_t** next,
                                                uint32_t* codePoint) {
    assert(start < end && *start >= 0x80);
    const uint8_t lead = *start;
    const int trailing = trailingBytes(lead);
    // C0 and C1 could only start overlong forms, and F5 to F7 only values above U+10FFFF.
    const bool leadAllowed = trailing > 0 && lead >= 0xC2 && lead <= 0xF4;
    const auto available = end - start;

    if (leadAllowed && available > trailing) {
        bool wellFormed = secondByteAllowed(lead, start[1]);
        for (int i = 2; wellFormed && i <= trailing; ++i) wellFormed = isContinuation(start[i]);
        if (wellFormed) {
            // Keeps the lead byte's payload bits: with two trailing bytes the mask is 0x7F >> 3 =
            // 0x0F, so E2 gives 2.
            uint32_t c = lead & (0x7F >> (trailing + 1));
            for (int i = 1; i <= trailing; ++i) c = (c << 6) | (start[i] & 0x3F);
            *next = start + trailing + 1;
            // A well-formed but refused value is consumed whole: EF BF BE decodes to U+FFFE and
            // yields a single U+FFFD.
            if (jx_isLegalCodePoint(c)) {
                *codePoint = c;
                return JXConversionOK;
            }
            *codePoint = kReplacement;
            return JXSourceIllegal;
        }
    }

    // Ill-formed or cut off: skip the lead byte and the continuation bytes after it, no more than
    // the lead byte announced.
    const int announced = trailing > 0 ? trailing : 0;
    const uint8_t* p = start + 1;
    int seen = 0;
    while (seen < announced && p < end && isContinuation(*p)) {
        ++p;
        ++seen;
    }
    *next = p;
    *codePoint = kReplacement;
    // Exhausted means the input ended while continuation bytes were still due: E2 82 at the end is
    // exhausted, whereas E2 followed by 28 is illegal and only E2 is skipped.
    const bool exhausted = trailing > 0 && p == end && seen < announced;
    return exhausted ? JXSourceExhausted : JXSourceIllegal;
}

}  // namespace mv::betasdk

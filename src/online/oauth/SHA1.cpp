/*
 * Computes SHA-1 over a stream of bytes and builds HMAC-SHA1 from two such runs. A caller begins a
 * context, adds bytes in pieces of whatever size and finishes it. Full 64-byte blocks are folded
 * into the five state words as they fill, so only a partial block waits in the buffer. Finishing
 * clears the context, which must be begun again before reuse.
 */
#include "online/oauth/SHA1.h"

#include <algorithm>
#include <cstring>

namespace mv {

namespace {

// bits must lie in 1 to 31: 0 would shift right by 32, which is undefined for a 32-bit value.
uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

void SHA1Begin(SHA1Context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
    context->count[0] = context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void SHA1ProcessBlock(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    // Reads big-endian words whatever the machine's byte order: bytes 01 02 03 04 become
    // 0x01020304.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void SHA1AddBytes(SHA1Context* context, const uint8_t* bytes, size_t length) {
    // The bit count also tells how full the buffer is: 480 bits mean 60 bytes, so adding 10 fills
    // the block with 4, processes it and leaves 6 at the start.
    size_t used = (context->count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);
    while (length > 0) {
        const size_t take = std::min(length, 64 - used);
        std::memcpy(context->buffer + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used == 64) {
            SHA1ProcessBlock(context->state, context->buffer);
            used = 0;
        }
    }
}

void SHA1Finish(SHA1Context* context, uint8_t digest[kSHA1DigestLength]) {
    uint8_t lengthBytes[8];
    // Taken before padding, because adding the pad bytes advances the count too.
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = uint8_t(context->count[1] >> (24 - 8 * i));
        lengthBytes[4 + i] = uint8_t(context->count[0] >> (24 - 8 * i));
    }
    static const uint8_t pad[64] = {0x80};
    const size_t used = (context->count[0] >> 3) & 63;
    // Pads to 56 modulo 64, leaving room for the 8 length bytes: 3 bytes held take 53 more, while
    // 60 held take 60 and spill into a second block.
    SHA1AddBytes(context, pad, used < 56 ? 56 - used : 120 - used);
    SHA1AddBytes(context, lengthBytes, 8);
    for (int i = 0; i < 20; ++i) digest[i] = uint8_t(context->state[i / 4] >> (24 - 8 * (i % 4)));
    std::memset(context, 0, sizeof *context);
}

void HMACSHA1Digest(const uint8_t* text, size_t textLength, const uint8_t* key, size_t keyLength,
                    uint8_t digest[kSHA1DigestLength]) {
    uint8_t paddedKey[64] = {};
    SHA1Context context;
    // A key over 64 bytes is replaced by its 20-byte digest; the rest of paddedKey stays zero, as
    // it does behind a short key.
    if (keyLength > 64) {
        SHA1Begin(&context);
        SHA1AddBytes(&context, key, keyLength);
        SHA1Finish(&context, paddedKey);
    } else if (keyLength > 0) {
        std::memcpy(paddedKey, key, keyLength);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = paddedKey[i] ^ 0x36;
    uint8_t inner[kSHA1DigestLength];
    SHA1Begin(&context);
    SHA1AddBytes(&context, pad, 64);
    SHA1AddBytes(&context, text, textLength);
    SHA1Finish(&context, inner);

    for (int i = 0; i < 64; ++i) pad[i] = paddedKey[i] ^ 0x5C;
    SHA1Begin(&context);
    SHA1AddBytes(&context, pad, 64);
    SHA1AddBytes(&context, inner, sizeof inner);
    SHA1Finish(&context, digest);
}

}  // namespace mv

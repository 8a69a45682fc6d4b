// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104): the digests that sign OAuth requests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mv {

struct SHA1Context {
    uint32_t state[5];
    uint32_t count[2];  // message length in bits, low word first
    uint8_t buffer[64];
};

inline constexpr size_t kSHA1DigestLength = 20;

void SHA1Begin(SHA1Context* context);
void SHA1AddBytes(SHA1Context* context, const uint8_t* bytes, size_t length);
// Writes the 20-byte digest, big-endian, and clears the context.
void SHA1Finish(SHA1Context* context, uint8_t digest[kSHA1DigestLength]);
void SHA1ProcessBlock(uint32_t state[5], const uint8_t block[64]);

void HMACSHA1Digest(const uint8_t* text, size_t textLength, const uint8_t* key, size_t keyLength,
                    uint8_t digest[kSHA1DigestLength]);

}  // namespace mv

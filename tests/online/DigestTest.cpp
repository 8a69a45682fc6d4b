/*
 * Checks the project's SHA-1, HMAC-SHA1 and Base64 code against published digests and against
 * OpenSSL. The helpers sha1Hex() and hmacHex() run the code under test and give lower-case hex, so
 * a failure prints as readable text. Fixed vectors come first, then a sweep over input lengths 0
 * to 200 compares all three algorithms with OpenSSL on the same pseudo-random bytes. The last test
 * fixes the line breaks of the Base64 text and how the encoder treats the caller's buffer.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "online/Base64.h"
#include "online/oauth/SHA1.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string hex(const uint8_t* digest, size_t length = kSHA1DigestLength) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // The high four bits come first, so the byte 0xa9 becomes "a9".
    for (size_t i = 0; i < length; ++i) (out += digits[digest[i] >> 4]) += digits[digest[i] & 15];
    return out;
}

std::string sha1Hex(const Bytes& input, size_t chunk = SIZE_MAX) {
    SHA1Context context;
    SHA1Begin(&context);
    // With the default chunk the first pass takes the whole input, and i then becomes SIZE_MAX,
    // which ends the loop. Empty input adds nothing at all, so SHA1Finish follows SHA1Begin
    // directly. A chunk of 0 would never advance.
    for (size_t i = 0; i < input.size(); i += chunk)
        SHA1AddBytes(&context, input.data() + i, std::min(chunk, input.size() - i));
    uint8_t digest[kSHA1DigestLength];
    SHA1Finish(&context, digest);
    return hex(digest);
}

std::string hmacHex(const Bytes& key, const Bytes& text) {
    uint8_t digest[kSHA1DigestLength];
    // HMACSHA1Digest takes the text before the key, the reverse of this helper's own order.
    HMACSHA1Digest(text.data(), text.size(), key.data(), key.size(), digest);
    return hex(digest);
}

TEST(DigestTest, SHA1MatchesPublishedVectors) {
    EXPECT_EQ(sha1Hex(bytesOf("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // 56 bytes leave no room for SHA-1's padding and length in the first 64-byte block, so a
    // second block is needed. Fed 7 bytes at a time, the message arrives in 8 pieces and must give
    // the same digest.
    const Bytes twoBlocks = bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
    EXPECT_EQ(sha1Hex(twoBlocks), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1Hex(twoBlocks, 7), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(DigestTest, SHA1FinishClearsTheContext) {
    SHA1Context context;
    SHA1Begin(&context);
    SHA1AddBytes(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t digest[kSHA1DigestLength];
    SHA1Finish(&context, digest);
    const SHA1Context zero{};
    // Compares the whole object byte by byte, so neither hash state nor message bytes may remain
    // in it.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

TEST(DigestTest, HMACSHA1MatchesRFC2202Cases) {
    // The 80-byte keys are longer than SHA-1's 64-byte block, so HMAC hashes them before use. The
    // parentheses in Bytes(20, 0x0b) matter: they make twenty equal bytes, where braces would make
    // a list of two.
    const struct {
        Bytes key, text;
        const char* digest;
    } cases[] = {
        {Bytes(20, 0x0b), bytesOf("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Bytes(20, 0x0c), bytesOf("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Bytes(80, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Bytes(80, 0xaa), bytesOf("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) EXPECT_EQ(hmacHex(c.key, c.text), c.digest);
}

TEST(DigestTest, AgreesWithOpenSSLOnEveryLengthUpTo200) {
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 rng(2026);
    for (size_t length = 0; length <= 200; ++length) {
        // Key lengths are even, from 0 to 192, and start again at 0 for lengths 97 and 194. Length
        // 32 gives a key of exactly one 64-byte block, and 33 gives the first longer one, 66
        // bytes.
        Bytes input(length), key(length % 97 * 2);
        for (auto& b : input) b = uint8_t(rng());
        for (auto& b : key) b = uint8_t(rng());

        uint8_t expected[kSHA1DigestLength];
        SHA1(input.data(), input.size(), expected);
        EXPECT_EQ(sha1Hex(input), hex(expected)) << length;

        unsigned expectedLength = 0;
        // OpenSSL refuses a null key pointer even with length 0.
        const uint8_t noKey = 0;
        HMAC(EVP_sha1(), key.empty() ? &noKey : key.data(), int(key.size()), input.data(), input.size(), expected, &expectedLength);
        EXPECT_EQ(hmacHex(key, input), hex(expected, expectedLength)) << length;

        // Three input bytes give four characters, rounded up, and EVP_EncodeBlock adds a
        // terminating zero: 200 bytes need 268 + 1. Its return value leaves out that zero, so the
        // resize drops it.
        std::string plain(4 * ((length + 2) / 3) + 1, '\0');
        plain.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(plain.data()), input.data(), int(length)));
        std::string ours = base64Lines(input.data(), input.size());
        // Compared before the line breaks are erased, since Base64EncodedLength counts them.
        // OpenSSL's block encoder writes none, so they must go before the texts are compared.
        EXPECT_EQ(ours.size(), Base64EncodedLength(length));
        std::erase(ours, '\r');
        std::erase(ours, '\n');
        EXPECT_EQ(ours, plain) << length;
    }
}

TEST(DigestTest, Base64BreaksLinesAfter72CharactersAndRefusesSmallBuffers) {
    const Bytes twenty(20, 0xFF);
    EXPECT_EQ(base64Lines(twenty.data(), twenty.size()), "//////////////////////////8=");
    EXPECT_EQ(base64Lines(twenty.data(), 1), "/w==");

    // 54 bytes give exactly 72 characters, and the break follows even though no text comes after
    // it. One byte more adds four characters and no second break: 74 + 4 = 78.
    const Bytes line(54, 0);
    const std::string text = base64Lines(line.data(), line.size());
    EXPECT_EQ(text.size(), 74u);
    EXPECT_EQ(text.substr(72), "\r\n");
    EXPECT_EQ(Base64EncodedLength(55), 78u);

    // 20 bytes encode to 28 characters, so this buffer is one short. A refusal must leave both the
    // length and the buffer as they were.
    std::string buffer(27, '#');
    size_t length = buffer.size();
    EXPECT_FALSE(OAuthBase64Encode(twenty.data(), twenty.size(), buffer.data(), &length));
    EXPECT_EQ(length, 27u);
    EXPECT_EQ(buffer, std::string(27, '#'));

    buffer.assign(40, '#');
    // The length goes in as the room available and comes back as the characters written. The 12
    // marks left after the 28th character show that no terminating zero is added.
    length = buffer.size();
    EXPECT_TRUE(OAuthBase64Encode(twenty.data(), twenty.size(), buffer.data(), &length));
    EXPECT_EQ(length, 28u);
    EXPECT_EQ(buffer.substr(27), "=############");
}

}  // namespace
}  // namespace mv

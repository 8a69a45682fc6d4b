// Base64 text with a CR LF after every 72 characters, as the OAuth signature and the web
// service's image upload write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace mv {

// Size of the text for n input bytes: 74 per full line of 18 groups, 4 per group after that.
size_t Base64EncodedLength(size_t inputLength);

// Writes the text into output when *outputLength is at least Base64EncodedLength(inputLength),
// sets *outputLength to the size written and returns true; else writes nothing and returns false.
bool Base64EncodeToBuffer(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength);
// The OAuth signing's name for the same encoder.
inline bool OAuthBase64Encode(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength) {
    return Base64EncodeToBuffer(input, inputLength, output, outputLength);
}

// The same text as a string.
std::string base64Lines(const uint8_t* input, size_t inputLength);

// The byte buffer's text as bytes and as text (empty input, empty result). The encoder cannot
// fail on a buffer it sized itself, so both are always present; the optional keeps the shape
// callers check.
std::optional<Data> MV_EncodeBase64ToData(const Data& bytes);
std::optional<std::string> MV_EncodeBase64ToString(const Data& bytes);

// RFC 4648 text with "=" fill on one line (lineLength 0) or with a line feed after every
// lineLength characters, also after a last group that completes a line.
std::string base64EncodingWithLineLength(const Data& bytes, size_t lineLength);

// Decodes the text leniently: characters outside the alphabet are skipped, the first "=" ends the
// text, and an incomplete last group gives only its whole bytes (a lone character gives none).
Data dataWithBase64EncodedString(const std::optional<std::string>& text);

}  // namespace mv

// Base64 text with a CR LF after every 72 characters, as the OAuth signature and the web
// service's image upload write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mv {

// Size of the text for n input bytes: 74 per full line of 18 groups, 4 per group after that.
size_t base64LinesLength(size_t inputLength);

// Writes the text into output when *outputLength is at least base64LinesLength(inputLength), sets
// *outputLength to the size written and returns true; else writes nothing and returns false.
bool OAuthBase64Encode(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength);

// The same text as a string.
std::string base64Lines(const uint8_t* input, size_t inputLength);

}  // namespace mv

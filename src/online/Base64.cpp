/*
 * Turns bytes into Base64 text and back. One encoder breaks its lines with CR LF and works in two
 * steps, computing the exact length and then filling a buffer of that size; the Data and string
 * variants both go through it. A second encoder breaks lines with LF at a length the caller picks.
 * The decoder stops at the first '=' and skips characters that base64AlphabetIndex rejects.
 */
#include "online/Base64.h"

#include "platform/foundation/Base64.h"

namespace mv {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// A full line is 18 groups, 72 characters plus CR LF, hence 74. A full last line has its break
// too: 54 bytes give 74, 55 bytes give 78. This must match what Base64EncodeToBuffer writes.
size_t Base64EncodedLength(size_t inputLength) {
    const size_t groups = (inputLength + 2) / 3;
    return (groups % 18) * 4 + (groups / 18) * 74;
}

// On entry *outputLength is the room in output, on success the length written, with no terminating
// zero. When the room is too small, nothing is written and *outputLength stays as it was.
bool Base64EncodeToBuffer(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength) {
    const char* alphabet = kAlphabet;
    const size_t size = Base64EncodedLength(inputLength);
    if (*outputLength < size) return false;
    char* out = output;
    size_t groupsOnLine = 0;
    for (size_t i = 0; i < inputLength; i += 3) {
        const size_t left = inputLength - i;
        const uint32_t bits = uint32_t(input[i]) << 16 | (left > 1 ? uint32_t(input[i + 1]) << 8 : 0) |
                              (left > 2 ? uint32_t(input[i + 2]) : 0);
        *out++ = alphabet[(bits >> 18) & 63];
        *out++ = alphabet[(bits >> 12) & 63];
        *out++ = left > 1 ? alphabet[(bits >> 6) & 63] : '=';
        *out++ = left > 2 ? alphabet[bits & 63] : '=';
        if (++groupsOnLine == 18) {
            *out++ = '\r';
            *out++ = '\n';
            groupsOnLine = 0;
        }
    }
    *outputLength = size;
    return true;
}

std::string base64Lines(const uint8_t* input, size_t inputLength) {
    std::string text(Base64EncodedLength(inputLength), '\0');
    size_t length = text.size();
    Base64EncodeToBuffer(input, inputLength, text.data(), &length);
    return text;
}

std::optional<Data> MV_EncodeBase64ToData(const Data& bytes) {
    const std::string text = base64Lines(bytes.data(), bytes.size());
    return Data(text.begin(), text.end());
}

std::optional<std::string> MV_EncodeBase64ToString(const Data& bytes) {
    return base64Lines(bytes.data(), bytes.size());
}

// A lineLength of 0 means no breaks. The count grows by whole groups, so a length of 10 breaks
// after 12 characters; a full last line also ends in a break.
std::string base64EncodingWithLineLength(const Data& bytes, size_t lineLength) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4 + (lineLength ? bytes.size() / lineLength + 1 : 0));
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t bits = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                              (left > 2 ? uint32_t(bytes[i + 2]) : 0);
        text += kAlphabet[(bits >> 18) & 63];
        text += kAlphabet[(bits >> 12) & 63];
        text += left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[bits & 63] : '=';
        count += 4;
        if (lineLength != 0 && count >= lineLength) {
            text += '\n';
            count = 0;
        }
    }
    return text;
}

Data dataWithBase64EncodedString(const std::optional<std::string>& text) {
    Data bytes;
    if (!text) return bytes;
    uint32_t group[4] = {0, 0, 0, 0};
    size_t filled = 0;
    for (const char c : *text) {
        if (c == '=') break;
        const int index = base64AlphabetIndex(c);
        if (index < 0) continue;
        group[filled++] = uint32_t(index);
        if (filled == 4) {
            // The cast drops the bits that belong to the byte before.
            bytes.push_back(uint8_t(group[0] << 2 | group[1] >> 4));
            bytes.push_back(uint8_t(group[1] << 4 | group[2] >> 2));
            bytes.push_back(uint8_t(group[2] << 6 | group[3]));
            filled = 0;
        }
    }
    // Only characters of the current group count: a lone one makes no byte, and nothing is read
    // from an earlier group.
    if (text->find('=') != std::string::npos) {
        // "TWE=" leaves 19, 22, 4 in the group: 19 << 2 | 22 >> 4 is 77, and the next line makes
        // 97, so "Ma".
        if (filled >= 2) bytes.push_back(uint8_t(group[0] << 2 | group[1] >> 4));
        if (filled == 3) bytes.push_back(uint8_t(group[1] << 4 | group[2] >> 2));
    }
    return bytes;
}

}  // namespace mv

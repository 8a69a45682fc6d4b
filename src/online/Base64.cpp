#include "online/Base64.h"

namespace mv {

size_t Base64EncodedLength(size_t inputLength) {
    const size_t groups = (inputLength + 2) / 3;
    return (groups % 18) * 4 + (groups / 18) * 74;
}

bool Base64EncodeToBuffer(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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

}  // namespace mv

#pragma once
// The SDK's one digest text.

#include <optional>
#include <string>
#include <string_view>

namespace mv::betasdk {

class TFCrypto {
public:
    // SHA-1 of the text's UTF-8 bytes up to the first zero byte, as 40 lower-case hexadecimal
    // digits; no text counts as the empty text.
    static std::string sha1(std::optional<std::string_view> text);
};

}  // namespace mv::betasdk

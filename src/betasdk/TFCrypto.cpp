/*
 * Hashes text with SHA-1 and returns the digest as hexadecimal text.
 */
#include "betasdk/TFCrypto.h"

#include <cstring>

#include "platform/foundation/Digest.h"

namespace mv::betasdk {

std::string TFCrypto::sha1(std::optional<std::string_view> text) {
    std::string_view bytes = text.value_or(std::string_view{});
    // Without a zero byte, find gives npos and min picks the full size.
    bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    const auto digest = mv::sha1Digest({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    return mv::hexString(digest);
}

}  // namespace mv::betasdk

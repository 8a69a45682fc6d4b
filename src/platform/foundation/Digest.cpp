/*
 * Both digests go through one template, which runs Qt's hash over the bytes and copies the result
 * into an array of fixed size.
 */
#include "platform/foundation/Digest.h"

#include <algorithm>

#include <QCryptographicHash>

namespace mv {

namespace {

template <size_t N>
std::array<uint8_t, N> digest(std::span<const uint8_t> bytes, QCryptographicHash::Algorithm algorithm) {
    const QByteArray result = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), algorithm);
    std::array<uint8_t, N> out{};
    // The copy is bounded by the shorter length, so a result under N bytes would leave zeros at
    // the end.
    std::copy_n(reinterpret_cast<const uint8_t*>(result.constData()), std::min<size_t>(N, size_t(result.size())), out.begin());
    return out;
}

}  // namespace

std::array<uint8_t, 16> md5Digest(std::span<const uint8_t> bytes) { return digest<16>(bytes, QCryptographicHash::Md5); }

std::array<uint8_t, 20> sha1Digest(std::span<const uint8_t> bytes) { return digest<20>(bytes, QCryptographicHash::Sha1); }

std::string hexString(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: 0x3A gives "3", then "a".
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

}  // namespace mv

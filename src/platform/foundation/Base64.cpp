/*
 * Converts through Qt's byte arrays, with a stricter length rule than Qt's when decoding.
 */
#include "platform/foundation/Base64.h"

#include <QByteArray>

namespace mv {

std::string base64EncodedString(std::span<const uint8_t> bytes) {
    // The array borrows the caller's bytes without copying, which is enough since the encoding
    // finishes within this call.
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return raw.toBase64().toStdString();
}

std::optional<Data> dataFromBase64String(std::string_view text) {
    // "QUJDRA" has 6 characters and is refused; "QUJDRA==" has 8 and passes.
    if (text.size() % 4 != 0) return std::nullopt;  // Qt would accept missing padding
    const auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return Data(result.decoded.begin(), result.decoded.end());
}

}  // namespace mv

/*
 * Converts text between UTF-8 and UTF-16 with QString as the form in between. The forgiving pair
 * lets Qt replace what is malformed, while the strict pair asks the converter afterwards whether
 * it met an error and then returns nothing.
 */
#include "platform/foundation/TextEncoding.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace mv {

namespace {

std::u16string units(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// The length is passed along, so a null unit inside the text does not end it.
QString qString(std::u16string_view units) { return QString::fromUtf16(units.data(), qsizetype(units.size())); }

}  // namespace

std::string utf8FromUTF16(std::u16string_view text) { return qString(text).toStdString(); }

std::u16string utf16FromUTF8(std::string_view utf8) {
    return units(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

std::optional<std::u16string> strictUTF16FromUTF8(std::string_view utf8) {
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    if (decoder.hasError()) return std::nullopt;
    return units(text);
}

std::optional<std::string> strictUTF8FromUTF16(std::u16string_view text) {
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(qString(text));
    if (encoder.hasError()) return std::nullopt;
    return bytes.toStdString();
}

}  // namespace mv

/*
 * Converts zero-terminated C text to a counted QString and back to a zero-filled C buffer.
 * Creating or copying gives a separate object with one reference. A null string yields null or
 * length 0, and releasing one just prints a message.
 */
#include "colormodel/exports/ACString.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mv {

ACString* ACStringCreateWithCString(const char* text, ACStringEncoding encoding) {
    if (text == nullptr) return nullptr;
    QString decoded;
    if (encoding == kACStringEncodingUTF16) {
        const auto* units = reinterpret_cast<const char16_t*>(text);
        decoded = QString::fromUtf16(units);
    } else {
        // Stateless makes a sequence cut off at the end count as an error. The decoder replaces
        // bad bytes and carries on, so hasError must be checked before the text is used.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        decoded = decoder.decode(QByteArrayView(text));
        if (decoder.hasError()) return nullptr;
    }
    return new ACString{1, decoded};
}

ACString* ACStringCreateCopy(const ACString* string) {
    return string == nullptr ? nullptr : new ACString{1, string->text};
}

void ACStringRelease(ACString* string) {
    if (string == nullptr) {
        std::fputs("ACStringRelease - string is NULL\n", stderr);
        return;
    }
    if (--string->refCount == 0) delete string;
}

char* ACStringCopyCString(const ACString* string, ACStringEncoding encoding) {
    if (string == nullptr) return nullptr;
    const size_t units = size_t(string->text.size());
    // One UTF-16 unit needs at most 3 UTF-8 bytes, as a surrogate pair takes 4 bytes for its 2
    // units. Three units in UTF-8 get 3 * 3 + 4 = 13 bytes; the 4 spare zeros end the text in
    // either encoding.
    const size_t size = (encoding == kACStringEncodingUTF16 ? 2 * units : 3 * units) + 4;
    auto* buffer = static_cast<char*>(std::calloc(size, 1));
    if (buffer == nullptr) return nullptr;
    if (encoding == kACStringEncodingUTF16) {
        std::memcpy(buffer, string->text.utf16(), 2 * units);
        return buffer;
    }
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(string->text);
    if (encoder.hasError() || size_t(bytes.size()) > 3 * units) {
        std::free(buffer);
        return nullptr;
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    return buffer;
}

int64_t ACStringGetLength(const ACString* string) { return string == nullptr ? 0 : string->text.size(); }

}  // namespace mv

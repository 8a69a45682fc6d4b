/*
 * Tells a picture's format from its leading bytes, and ties a Qt reader to the one handler for
 * that format.
 */
#include "platform/graphics/PictureFormat.h"

#include <QIODevice>
#include <QImageReader>

namespace mv {

std::optional<PictureFormat> pictureFormatOf(QIODevice& device) {
    // Peeked, not read, so a decoder still starts at the first byte; an empty or short device
    // gives fewer bytes and matches no longer mark.
    const QByteArray head = device.peek(12);
    if (head.startsWith("\xFF\xD8")) return PictureFormat::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n")) return PictureFormat::Png;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return PictureFormat::Gif;
    if (head.startsWith("BM")) return PictureFormat::Bmp;
    // Four bytes of RIFF, four of size, four of WEBP: without the length check, the eight bytes
    // "RIFFWEBP" would pass too.
    if (head.size() == 12 && head.startsWith("RIFF") && head.endsWith("WEBP")) return PictureFormat::Webp;
    return std::nullopt;
}

const char* pictureFormatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Webp: return "WebP";
    }
    return "";
}

void bindReaderToFormat(QImageReader& reader, PictureFormat format) {
    // In the enum's order, which indexes it: Png is 1, so "png".
    static constexpr const char* kHandlers[] = {"jpeg", "png", "gif", "bmp", "webp"};
    reader.setFormat(kHandlers[int(format)]);
    // With detection on, a handler that turns the content down makes the reader ask every other
    // plugin; deciding from the content asks them all first.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

std::string notAPictureReadHere() {
    return "This file is not a picture that can be read here: only JPEG, PNG, GIF, BMP and WebP pictures are.";
}

}  // namespace mv

// What the BMP decoder makes: an image of one byte a pixel for palette pictures, run-length coded
// or not (whose few bytes can stand for a picture of any size), a bit for two-colour ones, and four
// for the others, with alpha where colour masks give one.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/DeviceBytes.h"

#include <cstdlib>
#include <limits>

namespace mv {

std::optional<DecodedImage> decodedBmpOf(QIODevice& device) {
    DeviceBytes in(device);
    uint8_t head[14 + 4 + 16];
    if (!in.read(head, 14 + 4)) return std::nullopt;
    const uint32_t infoSize = le32(head + 14);
    int64_t width = 0, height = 0;
    unsigned bits = 0, compression = 0;
    if (infoSize == 12) {
        if (!in.read(head + 18, 8)) return std::nullopt;
        width = le16(head + 18);
        height = le16(head + 20);
        bits = le16(head + 24);
    } else if (infoSize >= 16) {
        if (!in.read(head + 18, 16)) return std::nullopt;
        width = int32_t(le32(head + 18));
        const int32_t signedHeight = int32_t(le32(head + 22));
        if (signedHeight == std::numeric_limits<int32_t>::min()) return std::nullopt;
        height = std::abs(signedHeight);
        bits = le16(head + 28);
        compression = infoSize >= 20 ? le32(head + 30) : 0;
    } else {
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return std::nullopt;
    DecodedImage image;
    image.size = QSize(int(width), int(height));
    // Masks for 16- and 32-bit pixels may give alpha: in a header of a later kind, or after it.
    const bool masks = compression == 3 || compression == 6 || infoSize >= 56;
    image.format = bits == 1                ? QImage::Format_Mono
                   : bits <= 8              ? QImage::Format_Indexed8
                   : bits == 24 || !masks ? QImage::Format_RGB32
                                          : QImage::Format_ARGB32;
    // A row as stored, and the palette.
    image.otherBytes = uint64_t(width) * 4 + 1024;
    return image;
}

}  // namespace mv

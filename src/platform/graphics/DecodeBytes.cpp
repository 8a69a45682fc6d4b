#include "platform/graphics/DecodeBytes.h"

#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureColorMatch.h"
#include "platform/graphics/WidePixelMatch.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// What every decode holds besides its images: the decoder's state and tables, a reader's buffers.
constexpr uint64_t kDecoderBaseBytes = uint64_t(1) << 20;

uint64_t imageBytes(QSize size, int bitsPerPixel) {
    const uint64_t line = (uint64_t(std::max(size.width(), 0)) * uint64_t(bitsPerPixel) + 31) / 32 * 4;
    return line * uint64_t(std::max(size.height(), 0));
}

int bitsPerPixel(QImage::Format format) { return QImage::toPixelFormat(format).bitsPerPixel(); }

// What reducing an image converts it to first, beside it: smooth reduction works on 8-bit colour
// with alpha premultiplied (or 16-bit such colour, as a colour table with alpha is), and the
// conversion of a shallower image begins with a copy of it.
uint64_t conversionBytes(QImage::Format format, QSize size, bool tableWithAlpha) {
    if (tableWithAlpha) return imageBytes(size, 64);
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied: return 0;
    case QImage::Format_ARGB32: return imageBytes(size, 32);
    case QImage::Format_RGBA64: return imageBytes(size, 64);
    case QImage::Format_Grayscale16: return imageBytes(size, 16) + imageBytes(size, 64);
    default: return imageBytes(size, bitsPerPixel(format)) + imageBytes(size, 32);
    }
}

// The reduced image and its copy turned upright, at most 8 bytes a pixel, and the reduction's
// tables, a few for each row and column of the picture; nothing for a picture read at its size.
uint64_t reductionBytes(QSize size, QSize readSize) {
    if (readSize == size) return 0;
    return 2 * imageBytes(readSize, 64) + 64 * (uint64_t(std::max(size.width(), 0)) + uint64_t(std::max(size.height(), 0)));
}

}  // namespace

uint64_t profileMatchBytes(uint64_t profileBytes) {
    if (profileBytes == 0 || profileBytes > kMostPictureProfileBytes) return 0;
    // Pixels of 16 bits through curves and a matrix take tables of their own (WidePixelMatch.h).
    return profileBytes + colorMatchBytes(profileBytes) + wideMatchBytes();
}

std::optional<DecodedImage> decodedImageOf(QIODevice& device, PictureFormat format) {
    switch (format) {
    case PictureFormat::Png: return decodedPngOf(device);
    case PictureFormat::Gif: return decodedGifOf(device);
    case PictureFormat::Bmp: return decodedBmpOf(device);
    case PictureFormat::Webp: return decodedWebpOf(device);
    case PictureFormat::Jpeg: break;
    }
    return std::nullopt;
}

QSize reducedSize(QSize size, double shorterSide, double longerSide) {
    const double shorter = std::min(size.width(), size.height()), longer = std::max(size.width(), size.height());
    double f = 1;
    if (shorterSide > 0 && shorter > shorterSide) f = shorterSide / shorter;
    if (longerSide > 0 && longer * f > longerSide) f = longerSide / longer;
    if (f >= 1) return size;
    return QSize(std::max(1, int(std::lround(size.width() * f))), std::max(1, int(std::lround(size.height() * f))));
}

uint64_t decodeBytes(const DecodedImage& image, QSize readSize) {
    const bool reduced = readSize != image.size;
    uint64_t bytes = kDecoderBaseBytes + image.otherBytes + reductionBytes(image.size, readSize);
    if (reduced && image.decodesReduced) return bytes + imageBytes(readSize, bitsPerPixel(image.format));
    bytes += imageBytes(image.size, bitsPerPixel(image.format));
    if (reduced) bytes += conversionBytes(image.format, image.size, image.tableWithAlpha);
    // Qt's decoders refuse an image past their allocation limit, which these bytes are, counting at
    // least 32 bits a pixel however few it has: a palette picture read whole needs that much.
    return std::max(bytes, kDecoderBaseBytes + imageBytes(image.size, 32));
}

uint64_t jpegDecodeBytes(const JpegLayout& layout, QSize size, QSize readSize) {
    // The decoder reads at an eighth, a quarter or a half of the size where that is still at least
    // the size read, then reduces the rest of the way.
    int scale = 1;
    if (readSize != size && readSize.width() > 0 && readSize.height() > 0) {
        const int fits = std::min(size.width() / readSize.width(), size.height() / readSize.height());
        scale = fits >= 8 ? 8 : fits >= 4 ? 4 : fits >= 2 ? 2 : 1;
    }
    const QSize decoded((size.width() + scale - 1) / scale, (size.height() + scale - 1) / scale);
    // Its rows of blocks in every component, for each column of the picture.
    const uint64_t rows = 256 * uint64_t(std::max(size.width(), 0));
    // The picture decoded, and its copy turned upright by its EXIF orientation; a CMYK picture's
    // profile makes a grid of its inks too.
    const uint64_t profile = profileMatchBytes(layout.profileBytes);
    return kDecoderBaseBytes + layout.wholeCoefficientBytes + rows + 2 * imageBytes(decoded, 32) +
           reductionBytes(size, readSize) + profile + (profile > 0 && layout.components == 4 ? inkMatchBytes() : 0);
}

}  // namespace mv

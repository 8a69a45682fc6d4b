#pragma once
// Photos as cameras and photo editors write them, made at test time with the usual encoders
// (libjpeg, and libwebp and libpng through Qt's writers) from photo-like content: smooth shades
// under fine grain, so that each decoder works as on a photo.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <random>
#include <string>

#include "ArithmeticJpeg.h"

namespace mv::test {

inline QImage grainyPhoto(int width, int height, QImage::Format format = QImage::Format_RGB888) {
    QImage photo(width, height, QImage::Format_RGB888);
    std::minstd_rand grain(uint32_t(width) * 31 + uint32_t(height));
    for (int y = 0; y < height; ++y) {
        uchar* line = photo.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int noise = int(grain() % 24);
            line[3 * x] = uchar(x * 230 / width + noise);
            line[3 * x + 1] = uchar(y * 230 / height + noise);
            line[3 * x + 2] = uchar((x + y) * 115 / (width + height) + 100 + noise);
        }
    }
    return format == QImage::Format_RGB888 ? photo : photo.convertToFormat(format);
}

// Written in the encoder's usual progressive scans, its colour at full resolution (as a photo
// editor's high-quality save) or at half in both directions (as a camera's).
inline std::string progressiveJpeg(const QImage& photo, bool fullColour, int quality = 88) {
    return libjpegPhoto(photo, true, false, quality, fullColour);
}

// Written by Qt's writer of `format` ("webp": libwebp, lossy at its usual quality; "png": 16 bits
// a channel for a 64-bit image).
inline std::string writtenPhoto(const QImage& photo, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setQuality(quality);
    if (!writer.write(photo)) return {};
    return bytes.toStdString();
}

}  // namespace mv::test

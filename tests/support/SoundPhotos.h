#pragma once
// Photos as cameras and photo editors write them, made at test time with the usual encoders
// (libjpeg, and libwebp and libpng through Qt's writers) from photo-like content: smooth shades
// under fine grain, so that each decoder works as on a photo.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <jpeglib.h>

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
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (fullColour)
        for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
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

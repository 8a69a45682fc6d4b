#pragma once
// JPEGs made at test time with libjpeg, most of them coded arithmetically: a photo of smooth shades and fine
// ripples, as a photo's blocks hold few coefficients past the first, written sequentially or in the
// encoder's usual progressive scans; and a scan cut short, whose decoder goes on past its bytes.
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <jpeglib.h>

namespace mv::test {

inline QImage photoOfShades(int width, int height) {
    QImage photo(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = photo.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar(x * 255 / width);
            line[3 * x + 1] = uchar(y * 255 / height);
            line[3 * x + 2] = uchar(128 + 60 * std::sin(x / 23.0) * std::cos(y / 31.0));
        }
    }
    return photo;
}

// The bytes libjpeg writes, with its arithmetic coder or its Huffman one: `describe` sets the
// picture up on the compressor, `write` hands it its lines or coefficients.
template <typename Describe, typename Write>
std::string libjpegCoded(Describe describe, Write write, bool arithmetic = true) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    describe(info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    write(info);
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

template <typename Describe, typename Write>
std::string arithmeticallyCoded(Describe describe, Write write) {
    return libjpegCoded(describe, write, true);
}

// A picture written sequentially or in the encoder's usual progressive scans, its colour at half
// resolution in both directions (as a camera writes it) or, with `fullColour`, at full (as a photo
// editor's high-quality save); `markers` writes any segments before the pixels.
inline std::string libjpegPhoto(const QImage& picture, bool progressive, bool arithmetic, int quality = 90,
                                bool fullColour = false,
                                const std::function<void(jpeg_compress_struct&)>& markers = {}) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return libjpegCoded(
        [&](jpeg_compress_struct& info) {
            info.image_width = JDIMENSION(rgb.width());
            info.image_height = JDIMENSION(rgb.height());
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, quality, TRUE);
            if (fullColour)
                for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        },
        [&](jpeg_compress_struct& info) {
            if (progressive) jpeg_simple_progression(&info);
            jpeg_start_compress(&info, TRUE);
            if (markers) markers(info);
            while (info.next_scanline < info.image_height) {
                JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
                jpeg_write_scanlines(&info, &row, 1);
            }
        },
        arithmetic);
}

inline std::string arithmeticJpeg(const QImage& picture, bool progressive) {
    return libjpegPhoto(picture, progressive, true);
}

// A grey picture of that side in one arithmetic-coded scan cut short: its first blocks hold every
// coefficient at ±1023, and past its few hundred bytes the decoder, its coder taught by them, goes
// on deciding every coefficient of every block from nothing (14 s of a core at 12000 × 12000).
inline std::string arithmeticScanCutShort(uint16_t side) {
    std::string bytes = arithmeticallyCoded(
        [&](jpeg_compress_struct& info) {
            // One row of blocks is written; the frame then says the picture is as tall as it is wide.
            info.image_width = side;
            info.image_height = 8;
            info.input_components = 1;
            info.in_color_space = JCS_GRAYSCALE;
            jpeg_set_defaults(&info);
        },
        [&](jpeg_compress_struct& info) {
            const JDIMENSION blocks = (JDIMENSION(side) + 7) / 8;
            const auto common = reinterpret_cast<j_common_ptr>(&info);
            jvirt_barray_ptr coefficients = info.mem->request_virt_barray(common, JPOOL_IMAGE, TRUE, blocks, 1, 1);
            info.mem->realize_virt_arrays(common);
            JBLOCKROW row = info.mem->access_virt_barray(common, coefficients, 0, 1, TRUE)[0];
            for (JDIMENSION block = 0; block < blocks; ++block)
                for (int k = 1; k < DCTSIZE2; ++k) row[block][k] = JCOEF(k % 2 ? 1023 : -1023);
            jpeg_write_coefficients(&info, &coefficients);
        });
    const size_t frame = bytes.find("\xFF\xC9");
    bytes[frame + 5] = char(side >> 8);
    bytes[frame + 6] = char(side & 0xFF);
    return bytes.substr(0, 700) + "\xFF\xD9";
}

}  // namespace mv::test

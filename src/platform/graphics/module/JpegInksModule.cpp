// The module "jpeginks": a four-channel JPEG's inks, read with libjpeg.
#include "platform/foundation/Module.h"
#include "platform/graphics/JpegInks.h"

// libjpeg's header needs the standard types declared first.
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

#include <algorithm>

namespace mv {
namespace {

struct Source {
    jpeg_source_mgr manager;
    QIODevice* device;
    JOCTET buffer[16384];
};

// Past the end it gives end markers, as libjpeg's own sources do: a cut picture decodes grey.
boolean fillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    qint64 read = source->device->read(reinterpret_cast<char*>(source->buffer), sizeof source->buffer);
    if (read <= 0) {
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        read = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(read);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

void nothing(j_decompress_ptr) {}

struct Errors {
    jpeg_error_mgr manager;
    jmp_buf fault;
};

[[noreturn]] void leave(j_common_ptr info) { longjmp(reinterpret_cast<Errors*>(info->err)->fault, 1); }
void silent(j_common_ptr) {}

// The eighth, quarter or half that is still at least the size asked, as Qt's decoder takes it.
unsigned scaleDenominator(const jpeg_decompress_struct& info, QSize scaledSize) {
    if (!scaledSize.isValid() || scaledSize.isEmpty()) return 1;
    const unsigned fits = std::min(info.image_width / unsigned(scaledSize.width()), info.image_height / unsigned(scaledSize.height()));
    return fits >= 8 ? 8 : fits >= 4 ? 4 : fits >= 2 ? 2 : 1;
}

// libjpeg's steps, each returning to its own setjmp at a fault: no C++ object lives across them.
bool startDecoding(jpeg_decompress_struct& info, Errors& errors, QSize scaledSize) {
    if (setjmp(errors.fault)) return false;
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 4) return false;
    info.out_color_space = JCS_CMYK;
    info.scale_num = 1;
    info.scale_denom = scaleDenominator(info, scaledSize);
    jpeg_start_decompress(&info);
    return true;
}

// Each row's inks into the image's own row: 4 bytes a pixel, as its colours will be.
bool decodeRows(jpeg_decompress_struct& info, Errors& errors, uchar* pixels, qsizetype stride) {
    if (setjmp(errors.fault)) return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = pixels + qsizetype(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, &line, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

struct Decoder {
    jpeg_decompress_struct info{};
    Errors errors{};
    Source source{};

    explicit Decoder(QIODevice& device) {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = leave;
        errors.manager.output_message = silent;
        jpeg_create_decompress(&info);
        source.device = &device;
        source.manager.init_source = nothing;
        source.manager.fill_input_buffer = fillInput;
        source.manager.skip_input_data = skipInput;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = nothing;
        info.src = &source.manager;
        device.seek(0);
    }
    ~Decoder() { jpeg_destroy_decompress(&info); }
};

class LibJpegInks final : public JpegInksModule {
public:
    QImage readInks(QIODevice& device, QSize scaledSize, uint64_t mostBytes) override {
        Decoder decoder(device);
        if (!startDecoding(decoder.info, decoder.errors, scaledSize) ||
            uint64_t(decoder.info.output_width) * decoder.info.output_height * 4 > mostBytes)
            return {};
        QImage image(int(decoder.info.output_width), int(decoder.info.output_height), QImage::Format_RGB32);
        if (image.isNull() || !decodeRows(decoder.info, decoder.errors, image.bits(), image.bytesPerLine())) return {};
        return image;
    }
};

}  // namespace
}  // namespace mv

MV_MODULE_INTERFACE(mv::JpegInksModule, mv::LibJpegInks)

// Feeds arbitrary bytes to the walk over a JPEG's markers that decides, before any decoder runs,
// what the decoder would hold and go through, and holds it to the decoder itself. Wherever the
// decoder reads a header, the walk found the same frame and first scan: the size (as the picture
// reader reports it too) and whether every coefficient is held whole. Wherever a small picture is
// decoded, the decoder read no more scans, blocks, coefficients of their bands and kept segments
// than the walk counted. The walk never crashes and keeps the reader's place.
#include "platform/graphics/JpegLayout.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// What the decoder read, as far as it got.
struct DecoderRead {
    bool header = false;
    uint32_t width = 0, height = 0;
    bool multipleScans = false;
    uint32_t scans = 0;
    uint64_t blocks = 0;
    uint64_t coefficients = 0;
    uint32_t keptSegments = 0;
};

struct Decoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf failed;
};

void failed(j_common_ptr info) { std::longjmp(static_cast<Decoder*>(info->client_data)->failed, 1); }
void quiet(j_common_ptr) {}

uint64_t blocksOfScan(const jpeg_decompress_struct& info) {
    return uint64_t(info.MCUs_per_row) * info.MCU_rows_in_scan * uint64_t(info.blocks_in_MCU);
}

// The coefficients the scan the decoder has begun goes through in each block, from the band it
// decodes: a sequential scan always decodes the whole block, from its bytes alone when they are
// Huffman-coded (one pass over the block then), whatever band it names.
uint64_t coefficientsOfScan(const jpeg_decompress_struct& info) {
    uint64_t band = info.arith_code ? 64 : 1;
    if (info.progressive_mode) band = info.Ss == 0 ? 1 : uint64_t(info.Se - info.Ss + 1);
    return blocksOfScan(info) * band;
}

// Reads the header as the picture reader sets the decoder up (it keeps comments, EXIF and colour
// profile segments), then, with `decode`, every scan to the end.
void readWithDecoder(const uint8_t* data, size_t size, bool decode, DecoderRead& read) {
    Decoder decoder;
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = failed;
    decoder.errors.output_message = quiet;
    jpeg_create_decompress(&decoder.info);
    decoder.info.client_data = &decoder;
    if (setjmp(decoder.failed) == 0) {
        jpeg_mem_src(&decoder.info, data, static_cast<unsigned long>(size));
        jpeg_save_markers(&decoder.info, JPEG_COM, 0xFFFF);
        jpeg_save_markers(&decoder.info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&decoder.info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&decoder.info, TRUE);
        read.header = true;
        read.width = decoder.info.image_width;
        read.height = decoder.info.image_height;
        read.multipleScans = jpeg_has_multiple_scans(&decoder.info);
        if (decode) {
            decoder.info.buffered_image = TRUE;
            jpeg_start_decompress(&decoder.info);
            read.scans = 1;
            read.blocks = blocksOfScan(decoder.info);
            read.coefficients = coefficientsOfScan(decoder.info);
            for (int status = JPEG_SUSPENDED; status != JPEG_REACHED_EOI;) {
                status = jpeg_consume_input(&decoder.info);
                if (status == JPEG_REACHED_SOS) {
                    ++read.scans;
                    read.blocks += blocksOfScan(decoder.info);
                    read.coefficients += coefficientsOfScan(decoder.info);
                }
            }
        }
    }
    for (auto* kept = decoder.info.marker_list; kept != nullptr; kept = kept->next) ++read.keptSegments;
    jpeg_destroy_decompress(&decoder.info);
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "the walk and the decoder differ: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The picture reader's word on each damaged input.
    static const bool quietReader = [] {
        QLoggingCategory::setFilterRules("qt.gui.imageio.jpeg=false");
        return true;
    }();
    (void)quietReader;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return 0;
    const qint64 place = qint64(size / 2);
    buffer.seek(place);
    const auto layout = mv::readJpegLayout(buffer);
    check(buffer.pos() == place, "the reader's place is kept");
    (void)mv::jpegTooCostlyToDecode(buffer);
    if (!layout) return 0;
    check(layout->scanFound || layout->wholeCoefficientBytes == 0, "coefficients are counted only with a scan");

    // Small pictures the walk lets through are decoded whole, to count what the decoder reads.
    const bool small = layout->scanFound && !layout->tooLongToDecode() && layout->pictureBlocks <= 4096 &&
                       layout->decodedBlocks <= 65536 && layout->decodedCoefficients <= 4 * 65536 * 64;
    DecoderRead read;
    readWithDecoder(data, size, small, read);
    if (read.header) {
        check(layout->scanFound, "the decoder read a header the walk found no scan in");
        check(read.width == layout->width && read.height == layout->height, "the size");
        check(read.multipleScans == (layout->wholeCoefficientBytes > 0), "whether the coefficients are held whole");
    }
    if (!layout->tooManyKeptSegments()) check(read.keptSegments <= layout->keptSegments, "the kept segments");
    if (small) {
        check(read.scans <= layout->scans, "the scans");
        check(read.blocks <= layout->decodedBlocks, "the blocks the scans go through");
        check(read.coefficients <= layout->decodedCoefficients, "the coefficients the scans go through");
    }

    buffer.seek(0);
    QImageReader reader(&buffer, "jpeg");
    const QSize readerSize = reader.size();
    if (readerSize.isValid())
        check(layout->scanFound && readerSize == QSize(int(layout->width), int(layout->height)), "the reader's size");
    return 0;
}

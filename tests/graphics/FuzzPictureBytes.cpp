// Feeds arbitrary bytes to the reading of photos, through the walks a pick and a peer make and
// the decode their reader process runs (here, where the allocator's hooks count it), and holds the bytes told from a picture's header before its decoder runs to what the decoder
// then allocates: the most the heap holds at once while the picture is read, counted by the
// allocator's own hooks. Each format of the list is seeded with small pictures of its kinds
// (palette, grey, 16-bit and interlaced PNGs; run-length, palette and masked BMPs; animated and
// transparent GIFs; lossy, lossless and animated WebPs; baseline and progressive JPEGs), read at
// their size and reduced. Five of them are a million pixels, so that a count missed for each
// pixel stands out above the allowance every decode has: an interlaced RGBA PNG, a 16-bit RGBA PNG
// (reduced as its rows are read), a palette PNG with transparency (reduced from 16-bit colour), a GIF whose frame is restored to what was under it,
// and an animated WebP whose canvas is far larger than its frame.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "AllocatedPeak.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace {

// Pictures told to take more than this are not decoded here, to keep each run short.
constexpr uint64_t kMostBytesTried = uint64_t(24) << 20;

void check(bool holds, const char* what, uint64_t bound, uint64_t allocated) {
    if (holds) return;
    std::fprintf(stderr, "the bound is below what the decoder allocated: %s (%llu < %llu)\n", what,
                 static_cast<unsigned long long>(bound), static_cast<unsigned long long>(allocated));
    std::abort();
}

// Each format's handler, loaded once before anything is counted.
void loadHandlers() {
    QByteArray none;
    QBuffer empty(&none);
    empty.open(QIODevice::ReadOnly);
    for (const auto format : {mv::PictureFormat::Jpeg, mv::PictureFormat::Png, mv::PictureFormat::Gif,
                              mv::PictureFormat::Bmp, mv::PictureFormat::Webp}) {
        QImageReader reader(&empty);
        mv::bindReaderToFormat(reader, format);
        (void)reader.canRead();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
        QLoggingCategory::setFilterRules("qt.gui.imageio*=false");
        loadHandlers();
        return true;
    }();
    (void)ready;
    if (!mv::test::countsAllocations() || size == 0) return 0;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly)) return 0;
    const auto format = mv::pictureFormatOf(device);
    // Read at its size, or reduced to a shorter side of 16 or 320 pixels.
    static constexpr double kShorterSides[] = {0, 16, 320};
    const double shorterSide = kShorterSides[data[size - 1] % 3];

    uint64_t bound = 0;
    QSize picture;
    if (format == mv::PictureFormat::Jpeg) {
        const auto layout = mv::readJpegLayout(device);
        if (!layout || !layout->scanFound || layout->tooCostlyReduced() || layout->tooLongToDecode()) return 0;
        picture = QSize(int(layout->width), int(layout->height));
        bound = mv::jpegDecodeBytes(*layout, picture, mv::reducedSize(picture, shorterSide));
    } else if (format) {
        const auto decoded = mv::decodedImageOf(device, *format);
        if (!decoded || !decoded->refusal.empty()) return 0;
        picture = decoded->size;
        bound = mv::decodeBytes(*decoded, mv::reducedSize(decoded->size, shorterSide));
    }
    if (bound > kMostBytesTried) return 0;

    // Content of no format of the list is refused before any reader runs.
    if (!format) {
        mv::ReducedImage read;
        const mv::PictureSource source = mv::Data(data, data + size);
        const uint64_t allocated = mv::test::allocatedPeak([&] { read = mv::readReducedImage(source, shorterSide); });
        check(!read.image && allocated < (uint64_t(1) << 20), "content of no format read", 1 << 20, allocated);
        return 0;
    }
    // The decode the reader process runs, here, where its allocations are counted.
    const QSize readSize = mv::reducedSize(picture, shorterSide);
    QImageReader::ImageReaderError error;
    QImageIOHandler::Transformations transformation;
    const uint64_t allocated = mv::test::allocatedPeak([&] {
        (void)mv::decodePicture(device, {*format, readSize != picture ? readSize : QSize(), true, mv::kMostDecodeBytes},
                                error, transformation);
    });
    check(allocated <= bound, mv::pictureFormatName(*format), bound, allocated);
    return 0;
}

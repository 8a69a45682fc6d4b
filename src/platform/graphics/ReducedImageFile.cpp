#include "platform/graphics/ReducedImageFile.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HugePageHeap.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// The eight orientations a photo's EXIF tag names, as the reader reports them.
UIImageOrientation orientationOfTransformation(QImageIOHandler::Transformations t) {
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return UIImageOrientation::UpMirrored;
    case QImageIOHandler::TransformationRotate180: return UIImageOrientation::Down;
    case QImageIOHandler::TransformationFlip: return UIImageOrientation::DownMirrored;
    case QImageIOHandler::TransformationFlipAndRotate90: return UIImageOrientation::LeftMirrored;
    case QImageIOHandler::TransformationRotate90: return UIImageOrientation::Right;
    case QImageIOHandler::TransformationMirrorAndRotate90: return UIImageOrientation::RightMirrored;
    case QImageIOHandler::TransformationRotate270: return UIImageOrientation::Left;
    default: return UIImageOrientation::Up;
    }
}

std::string megapixels(qint64 pixels) {
    const double millions = double(pixels) / 1e6;
    return decimalText(millions, millions < 100 ? 1 : 0);
}

ReducedImage refusal(std::string why) { return {nullptr, std::move(why), 0}; }

// Why a JPEG whose decoder would work too long is not read.
std::string tooLongToDecode(const JpegLayout& layout) {
    if (layout.tooManyKeptSegments())
        return "The picture carries too many comments and metadata segments to be read (more than " +
               std::to_string(kMostKeptSegments) + ").";
    if (layout.tooManyScans())
        return "The picture is stored in too many scans to be read (more than " + std::to_string(kMostScans) + ").";
    const std::string sizeAndScans = megapixels(qint64(layout.width) * layout.height) + " megapixels in " +
                                     std::to_string(layout.scans) + " or more scans).";
    if (!layout.tooManyCoefficientsForItsSize())
        return "The picture is stored in too many scans for its size to be read (" + sizeAndScans;
    if (layout.arithmeticCoded)
        return "The picture is coded arithmetically, which takes too long to decode at its size (" +
               sizeAndScans;
    return "The picture is stored in too many fine-detail scans for its size to be read (" + sizeAndScans;
}

// Seconds of a core a kind of picture's decoder takes for each megapixel of a photo, with room for
// photos that take longer than most (fine detail, a busy machine's shared caches): what its
// reader's CPU ceiling grows by (PictureReader.h). A JPEG held whole goes through its coefficients
// once for each scan; a PNG inflates every byte of its pixels.
double secondsPerMegapixel(PictureFormat format, const std::optional<JpegLayout>& layout,
                           const std::optional<DecodedImage>& decoded) {
    switch (format) {
    case PictureFormat::Jpeg:
        // A CMYK JPEG's inks matched from its profile through a four-dimensional table.
        return (layout->wholeCoefficientBytes > 0 ? 0.08 : 0.03) * (layout->arithmeticCoded ? 2 : 1) +
               (layout->components == 4 && layout->profileBytes > 0 ? 0.1 : 0);
    case PictureFormat::Png: return 0.1 * std::max(1, QImage::toPixelFormat(decoded->format).bitsPerPixel() / 32);
    case PictureFormat::Webp: return 0.08;
    case PictureFormat::Gif:
    case PictureFormat::Bmp: return 0.05;
    }
    return 0.1;
}

ReducedImage readWith(QIODevice& device, double shorterSide, double longerSide, bool upright, bool inARun) {
    // Only the formats of the list are read, each by its own handler, whatever the name says.
    const auto format = pictureFormatOf(device);
    if (!format) return refusal(notAPictureReadHere());
    // Only JPEG's decoder works at a fraction of the size; the others decode the whole picture.
    const bool decodesReduced = *format == PictureFormat::Jpeg;
    // A JPEG's markers are walked, not read by its decoder: reading the header keeps its comments
    // at a cost that grows with their square. The others' headers tell what their decoders make,
    // which their readers' sizes may not (a GIF's is its first frame's).
    std::optional<JpegLayout> layout;
    std::optional<DecodedImage> decoded;
    if (decodesReduced) layout = readJpegLayout(device);
    else decoded = decodedImageOf(device, *format);
    if (layout && layout->tooLongToDecode()) return refusal(tooLongToDecode(*layout));
    if (decoded && !decoded->refusal.empty()) return refusal(decoded->refusal);
    const QSize size = decoded ? decoded->size : layout ? QSize(int(layout->width), int(layout->height)) : QSize();
    if (!size.isValid() || size.isEmpty()) return refusal("The picture is damaged and could not be read.");
    const qint64 pixels = qint64(size.width()) * size.height();
    const QSize readSize = reducedSize(size, shorterSide, longerSide);
    if (pixels > kLargestPicturePixels)
        return refusal("The picture is too large to be read (" + megapixels(pixels) + " megapixels; at most " +
                       megapixels(kLargestPicturePixels) + " in this format).");
    // A JPEG decoded from all its coefficients at once holds them at full size, however small it
    // is read.
    if (layout && !layout->scanFound) return refusal("The picture is damaged and could not be read.");
    if (layout && layout->tooCostlyReduced())
        return refusal("The picture is too large to be read (" + megapixels(pixels) + " megapixels; at most " +
                       megapixels(qint64(double(pixels) * double(kMostWholeCoefficientBytes) /
                                         double(layout->wholeCoefficientBytes))) +
                       " in this kind of JPEG).");
    // What the decoder makes of the picture, at the depth its header gives, with any conversion
    // its reduction makes: its reader is held to that.
    const uint64_t bytes = layout ? jpegDecodeBytes(*layout, size, readSize) : decodeBytes(*decoded, readSize);
    if (bytes > kMostDecodeBytes)
        return refusal("The picture is too large to be read (" + megapixels(pixels) + " megapixels of this kind of " +
                       pictureFormatName(*format) + " take " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
                       " MB to read; at most " + std::to_string(kMostDecodeBytes >> 20) + " MB).");
    // The walks passed it: its decoder runs in a process of its own, held to its ceilings.
    const double cpuSeconds = pictureReaderCpuSeconds(double(pixels) / 1e6, secondsPerMegapixel(*format, layout, decoded));
    const uint64_t profileBytes = layout ? layout->profileBytes : decoded->profileBytes;
    PictureRead read = readPictureInReader(device, {*format, readSize != size ? readSize : QSize(), upright, bytes, cpuSeconds,
                                                    inARun, size, profileBytes, layout && layout->components == 4});
    if (read.image.isNull()) return refusal(std::move(read.refusal));
    const UIImageOrientation orientation = upright ? UIImageOrientation::Up : orientationOfTransformation(read.transformation);
    // The reader matched its colours into sRGB, which device RGB draws as they are.
    return {UIImage::imageWithCGImage(CGImage::create(std::move(read.image), CGColorSpace::deviceRGB()), 1, orientation), {},
            size_t(pixels * 4), read.byAFreshReader};
}

ReducedImage readFrom(const PictureSource& source, double shorterSide, double longerSide, bool upright, bool inARun) {
    // The reader works on a device of ours, whose header the JPEG check reads too.
    QFile file;
    QByteArray data;
    QBuffer buffer(&data);
    QIODevice* device = &buffer;
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
        file.setFileName(QString::fromStdString(path->string()));
        device = &file;
    } else {
        const Data& bytes = std::get<Data>(source);
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    if (!device->open(QIODevice::ReadOnly)) return refusal("The picture could not be opened.");
    return readWith(*device, shorterSide, longerSide, upright, inARun);
}

// A picture of a run that is not read says why in the log: its thumbnail's place stays empty,
// with no other word.
ReducedImage readOne(const PictureSource& source, double shorterSide, double longerSide, bool upright, bool inARun) {
    ReducedImage read = readFrom(source, shorterSide, longerSide, upright, inARun);
    if (inARun && !read.image) {
        const auto* path = std::get_if<std::filesystem::path>(&source);
        logSystem("A thumbnail is not shown: " + (path ? path->string() : std::string("a picture")) + ": " + read.refusal);
    }
    return read;
}

}  // namespace

ReducedImage readReducedImage(const PictureSource& source, double shorterSide, bool upright, bool inARun) {
    return readOne(source, shorterSide, 0, upright, inARun);
}

void readReducedImageInBackground(PictureSource source, double shorterSide, bool upright,
                                  std::function<void(ReducedImage)> completion) {
    DispatchQueue::global()->async([source = std::move(source), shorterSide, upright, completion = std::move(completion)] {
        auto result = std::make_shared<ReducedImage>(readReducedImage(source, shorterSide, upright));
        // The decoder's buffers, freed now, stay resident in this thread's arena otherwise.
        largeHeapWorkEnded();
        DispatchQueue::main()->async([result, completion] { completion(std::move(*result)); });
    });
}

std::shared_ptr<UIImage> reducedImageWithContentsOfFile(const std::filesystem::path& path, double shorterSide) {
    // Thumbnails come in runs, a folder's at a time; what is kept of a sliver is bounded by the
    // thumbnail too, however short its shorter side.
    return readOne(path, shorterSide, kLongestThumbnailSides * shorterSide, true, true).image;
}

}  // namespace mv

// A picture stored turned or mirrored is drawn upright.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "platform/foundation/Paths.h"
#include "AllocatedPeak.h"
#include "ArithmeticJpeg.h"
#include "ChildProcesses.h"
#include "HostilePictures.h"
#include "JpegHeader.h"
#include "ManyGroupsWebp.h"
#include "PeakMemory.h"

#include <QBuffer>
#include <QImageWriter>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace mv {
namespace {

// 8 × 4 pixels in four blocks of 4 × 2, each its own colour, so that any turn or mirror moves them.
QImage fourBlocks() {
    QImage pixels(8, 4, QImage::Format_ARGB32_Premultiplied);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) pixels.setPixelColor(x, y, colours[(y / 2) * 2 + x / 4]);
    return pixels;
}

// The stored pixels turned upright, as the orientations are defined.
QImage turnedUpright(const QImage& raw, UIImageOrientation orientation) {
    const QImage mirrored = raw.mirrored(true, false);
    switch (orientation) {
    case UIImageOrientation::Up: return raw;
    case UIImageOrientation::Down: return raw.transformed(QTransform().rotate(180));
    case UIImageOrientation::Left: return raw.transformed(QTransform().rotate(-90));
    case UIImageOrientation::Right: return raw.transformed(QTransform().rotate(90));
    case UIImageOrientation::UpMirrored: return mirrored;
    case UIImageOrientation::DownMirrored: return raw.mirrored(false, true);
    case UIImageOrientation::LeftMirrored: return mirrored.transformed(QTransform().rotate(-90));
    case UIImageOrientation::RightMirrored: return mirrored.transformed(QTransform().rotate(90));
    }
    return {};
}

TEST(Image, DrawnInARectAsItsUprightPixelsForEveryOrientation) {
    for (const auto orientation :
         {UIImageOrientation::Up, UIImageOrientation::Down, UIImageOrientation::Left, UIImageOrientation::Right,
          UIImageOrientation::UpMirrored, UIImageOrientation::DownMirrored, UIImageOrientation::LeftMirrored,
          UIImageOrientation::RightMirrored}) {
        const auto image = UIImage::imageWithCGImage(CGImage::create(fourBlocks(), CGColorSpace::deviceRGB()), 1, orientation);
        const QImage upright = turnedUpright(fourBlocks(), orientation);
        EXPECT_EQ(image->uprightImage(), upright) << int(orientation);
        const CGSize size = image->size();
        ASSERT_EQ(QSize(int(size.width), int(size.height)), upright.size()) << int(orientation);
        // Drawn twice as large, so that each block's middle is far from any edge the scaling blends.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(size.width * 2, size.height * 2), false, 1);
        image->drawInRect(CGRectMake(0, 0, size.width * 2, size.height * 2));
        const QImage drawn = UIGraphicsGetImageFromCurrentImageContext()->CGImageRef()->qImage();
        UIGraphicsEndImageContext();
        for (int y = 1; y < upright.height(); y += 2)
            for (int x = 1; x < upright.width(); x += 2)
                EXPECT_EQ(drawn.pixelColor(2 * x, 2 * y), upright.pixelColor(x, y))
                    << "orientation " << int(orientation) << " at " << x << "," << y;
    }
}

// A picture that lands pixel for pixel (a 2x picture at a whole-pixel place of a 2x context) is
// laid down exactly, as the context's clip and alpha say; one that lands between pixels is still
// drawn through the scale.
TEST(Image, APictureOnThePixelGridIsLaidDownAsItIsWithinTheClipAndAlpha) {
    const auto blocks = CGImage::create(fourBlocks(), CGColorSpace::deviceRGB());
    const auto drawn = [&](CGPoint at, const std::function<void(CGContext&)>& state) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 4), false, 2);
        CGContext& context = *UIGraphicsGetCurrentContext();
        state(context);
        context.drawImage(CGRectMake(at.x, at.y, 4, 2), *blocks);
        QImage pixels = UIGraphicsGetImageFromCurrentImageContext()->CGImageRef()->qImage();
        UIGraphicsEndImageContext();
        return pixels;
    };
    const QImage exact = drawn(CGPointMake(1, 1), [](CGContext&) {});
    EXPECT_EQ(exact.copy(2, 2, 8, 4), fourBlocks());
    EXPECT_EQ(exact.pixelColor(1, 1).alpha(), 0);
    const QImage clipped = drawn(CGPointMake(1, 1), [](CGContext& c) { c.clipToRect(CGRectMake(0, 0, 3, 4)); });
    EXPECT_EQ(clipped.pixelColor(3, 2), QColor(Qt::red));
    EXPECT_EQ(clipped.pixelColor(6, 2).alpha(), 0);  // past the clip
    const QImage faint = drawn(CGPointMake(1, 1), [](CGContext& c) { c.setAlpha(0.5f); });
    EXPECT_NEAR(faint.pixelColor(3, 2).alpha(), 128, 2);
    const QImage between = drawn(CGPointMake(1.25f, 1), [](CGContext&) {});
    EXPECT_EQ(between.pixelColor(5, 2), QColor(Qt::red));  // the middle of a block, moved half a pixel
}

// A 12-megapixel photo coded arithmetically, sequential and progressive, made once.
struct ArithmeticPhotos {
    std::string sequential, progressive;
};
const ArithmeticPhotos& arithmeticPhotos() {
    static const ArithmeticPhotos photos = [] {
        const QImage photo = test::photoOfShades(4000, 3000);
        return ArithmeticPhotos{test::arithmeticJpeg(photo, false), test::arithmeticJpeg(photo, true)};
    }();
    return photos;
}

// What a JPEG's decoder holds and goes through is known from its markers, walked as the decoder
// walks them: a progressive JPEG, or one whose first scan carries only some of its components,
// keeps every coefficient (128 bytes a block) at full size, and each scan is a pass over its
// components' blocks.
TEST(JpegLayout, TheMarkersGiveWhatTheDecoderHoldsAndGoesThrough) {
    const std::string progressive = test::jpegHeader(12000, 9000, true);
    const std::string afterStart = progressive.substr(2);
    // Blocks of 8 × 8 for the full-size component and the two half-size ones, rounded up to the
    // 2 × 2 blocks of each unit: 1500 × 1126 + 2 × 750 × 563.
    constexpr uint64_t kWhole = (1500 * 1126 + 2 * 750 * 563) * 128;
    const auto repeated = [](const std::string& piece, int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i) bytes += piece;
        return bytes;
    };
    const std::string small = test::jpegHeader(16, 16, false);
    // The scans of libjpeg's progressive script (DC, then each component's AC bands with their
    // refinements) for 8160 × 5472 pixels: 1020 × 684 blocks, and 510 × 342 for each half-size
    // component.
    constexpr uint64_t kPhotoBlocks = 1020 * 684 + 2 * 510 * 342;
    std::string progressivePhoto = test::jpegHeader(8160, 5472, true);
    progressivePhoto.resize(progressivePhoto.size() - 2);
    for (const char* scan : {"\x01\x01\x00\x01\x05\x02", "\x01\x03\x00\x01\x3F\x01", "\x01\x02\x00\x01\x3F\x01",
                             "\x01\x01\x00\x06\x3F\x02", "\x01\x01\x00\x01\x3F\x21", "\x03\x01\x00\x02\x00\x03\x00\x00\x00\x10",
                             "\x01\x03\x00\x01\x3F\x10", "\x01\x02\x00\x01\x3F\x10", "\x01\x01\x00\x01\x3F\x10"})
        progressivePhoto += test::jpegSegment('\xDA', std::string(scan, scan[0] == 1 ? 6 : 10));
    progressivePhoto += "\xFF\xD9";
    // A 12-megapixel photo's blocks: 500 × 376 full-size ones, and 250 × 188 for each half-size
    // component.
    constexpr uint64_t kArithmeticPhotoBlocks = 500 * 376 + 2 * 250 * 188;
    const struct {
        const char* what;
        std::string bytes;
        bool scanFound;
        uint64_t wholeCoefficientBytes;
        bool tooLongToDecode = false;
        QSize size = {12000, 9000};
    } cases[] = {
        {"baseline, all components in one scan", test::jpegHeader(12000, 9000, false), true, 0},
        {"progressive", progressive, true, kWhole},
        {"baseline, one component in the first scan", test::jpegHeader(12000, 9000, false, 1), true, kWhole},
        // As the decoder does, bytes before a marker are passed over, and so is a stuffed zero:
        // FF 00 is no marker with a length that could step into an APP segment hiding a frame.
        {"stray bytes before the frame", "\xFF\xD8" + std::string("\x00\x12\x34", 3) + afterStart, true, kWhole},
        {"FF 00 before an APP segment that hides a frame",
         "\xFF\xD8" + std::string("\xFF\x00\x00\x06", 4) + test::jpegSegment('\xE1', small.substr(2, small.size() - 4)) +
             afterStart,
         true, kWhole},
        {"an APP1 carrying a baseline thumbnail before a progressive frame",
         "\xFF\xD8" + test::jpegSegment('\xE1', std::string("Exif\0\0", 6) + test::jpegHeader(160, 120, false)) + afterStart,
         true, kWhole},
        {"cut before its scan", progressive.substr(0, progressive.find("\xFF\xDA")), false, 0},
        {"a second frame", progressive.substr(0, progressive.find("\xFF\xC2")) +
                               test::jpegSegment('\xC0', '\x08' + test::be16(16) + test::be16(16) + std::string("\x01\x01\x11\x00", 4)) +
                               progressive.substr(progressive.find("\xFF\xC2")),
         false, 0},
        {"10,001 restart markers before the frame", "\xFF\xD8" + repeated("\xFF\xD0", 10001) + afterStart, true, kWhole},
        {"10,001 comments before the frame", "\xFF\xD8" + repeated(test::jpegSegment('\xFE', "note"), 10001) + afterStart,
         false, 0, true},
        // Each scan goes through every block of a million, however few bytes it takes: 8 such
        // passes are within the 8 over 2^20 blocks.
        {"8 scans of a million blocks", test::jpegScans(8000, 8000, 8), true, 128000000, false, {8000, 8000}},
        {"9 scans of a million blocks", test::jpegScans(8000, 8000, 9), true, 128000000, true, {8000, 8000}},
        {"many empty scans", test::jpegScans(16, 16, 1001), true, 4 * 128, true, {16, 16}},
        // A refinement goes through every coefficient of its band in each block, a few bytes for
        // all of them: within the passes, 5 times 64 coefficients of 2^20 blocks are passed.
        {"a DC scan, a first AC scan and 30 refinements of 2^20 blocks", test::jpegRefinements(8192, 8192, 32), true,
         kFewestCountedBlocks * 128, true, {8192, 8192}},
        {"999 refinements of 33,489 blocks", test::jpegRefinements(1464, 1464, 999), true, 33489 * 128, true, {1464, 1464}},
        {"6 such scans of 2^20 blocks", test::jpegRefinements(8192, 8192, 6), true, kFewestCountedBlocks * 128, false,
         {8192, 8192}},
        {"7 such scans of 2^20 blocks", test::jpegRefinements(8192, 8192, 7), true, kFewestCountedBlocks * 128, true,
         {8192, 8192}},
        {"8 scans of 2^20 blocks refining one coefficient", test::jpegRefinements(8192, 8192, 8, 1), true,
         kFewestCountedBlocks * 128, false, {8192, 8192}},
        // The scans an encoder writes for a progressive photo of the most blocks held whole go
        // through its coefficients about twice.
        {"a progressive photo's usual ten scans", progressivePhoto, true, kPhotoBlocks * 128, false, {8160, 5472}},
        // Coded arithmetically, a scan may decode every coefficient of its band, bytes or not:
        // counted once each, as a photo's. Past the count even a photo decodes for seconds; below
        // it, a scan cut short is left to the reader's CPU ceiling.
        {"a 12-megapixel photo coded arithmetically", arithmeticPhotos().sequential, true, 0, false, {4000, 3000}},
        {"the same photo coded arithmetically in progressive scans", arithmeticPhotos().progressive, true,
         kArithmeticPhotoBlocks * 128, false, {4000, 3000}},
        {"one arithmetic-coded scan of 2.25 million blocks, cut short", test::arithmeticScanCutShort(12000), true, 0,
         false, {12000, 12000}},
        {"one arithmetic-coded scan of 6.25 million blocks, cut short", test::arithmeticScanCutShort(20000), true, 0,
         true, {20000, 20000}},
    };
    for (const auto& c : cases) {
        QByteArray bytes(c.bytes.data(), qsizetype(c.bytes.size()));
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        buffer.seek(5);
        const auto layout = readJpegLayout(buffer);
        ASSERT_TRUE(layout) << c.what;
        EXPECT_EQ(buffer.pos(), 5) << c.what << ": the reader's place is kept";
        EXPECT_EQ(layout->scanFound, c.scanFound) << c.what;
        EXPECT_EQ(layout->wholeCoefficientBytes, c.wholeCoefficientBytes) << c.what;
        EXPECT_EQ(layout->tooLongToDecode(), c.tooLongToDecode) << c.what;
        if (c.scanFound) {
            EXPECT_EQ(QSize(int(layout->width), int(layout->height)), c.size) << c.what;
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QBuffer notJpeg(&png);
    ASSERT_TRUE(notJpeg.open(QIODevice::ReadOnly));
    EXPECT_FALSE(readJpegLayout(notJpeg));
}

// Pictures decoded at their full size (those of the program's services) are refused before the
// decoder runs when their pixels and the coefficients held whole would pass what one picture may
// take; a small progressive JPEG is read.
TEST(JpegLayout, PicturesReadWholeAreHeldToWhatOnePictureMayTake) {
    const auto read = [](const std::string& bytes) {
        return UIImage::imageWithData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    // 144 MB of pixels and 108 MB of coefficients.
    double growth = test::peakGrowthMB([&] { EXPECT_FALSE(read(test::jpegHeader(6000, 6000, true))); });
    EXPECT_LT(growth, 50.0) << "a progressive JPEG of 36 megapixels";
    growth = test::peakGrowthMB([&] { EXPECT_FALSE(read(test::jpegHeader(8000, 7000, false))); });
    EXPECT_LT(growth, 50.0) << "a baseline JPEG of 56 megapixels";

    QByteArray small;
    QBuffer out(&small);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QImageWriter writer(&out, "jpeg");
    writer.setProgressiveScanWrite(true);
    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    ASSERT_TRUE(writer.write(pixels));
    const std::string bytes(small.constData(), size_t(small.size()));
    QBuffer in(&small);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_GT(readJpegLayout(in)->wholeCoefficientBytes, 0u) << "written progressively";
    const auto image = read(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 64);
}

// The bytes of a picture written by Qt in that format.
std::string written(const QImage& pixels, const char* format) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&out, format).write(pixels)) << format;
    return bytes.toStdString();
}

// Photos, from a peer (bytes) or a file, are read as the raster pictures they are: content of any
// other kind is refused in words before any reader runs, whatever the file's name, and each reader
// is held to the bytes its decoder makes (the depth and channels its header gives, the conversion
// the reduction makes, a GIF's screen however small its frames), reading one frame of an
// animation. Those read are read within the bound told before their decoder ran.
TEST(ReducedImage, PicturesCostingFarMoreThanTheirSizeAreRefusedInWordsOrReadWithinTheirBound) {
    const std::string compressedDrawing = test::svgDrawing(60000000, true);  // 58 KB
    QImage translucent(1200, 800, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 128, 128, 100));
    const char* notRead = "not a picture that can be read here: only JPEG, PNG, GIF, BMP and WebP pictures are";
    const struct {
        const char* file;
        std::string bytes;
        const char* refusal;  // or read at this size
        QSize size;
    } rows[] = {
        {"drawing.webp", compressedDrawing, notRead, {}},
        {"drawing.png", compressedDrawing, notRead, {}},
        {"drawing.jpg", compressedDrawing, notRead, {}},
        {"drawing.svg", test::svgDrawing(100, false), notRead, {}},
        // 100 MB decoded at a byte a pixel, and a copy of it and 400 MB of colour made to be reduced.
        {"grey.png", test::png(10000, 10000, 8, 0), "(100 megapixels of this kind of PNG take 577 MB to read; at most 384 MB)", {}},
        // 288 MB at 8 bytes a pixel, were it read whole: read by rows, a few of them at once.
        {"deep.png", test::png(6000, 6000, 16, 6), nullptr, {320, 320}},
        {"deep-small.png", test::png(1200, 800, 16, 6), nullptr, {480, 320}},
        // 81 MB decoded at a byte a pixel, and 405 MB converted to be reduced.
        {"runs.bmp", test::runLengthBmp(9000, 9000), "(81.0 megapixels of this kind of BMP take 468 MB to read; at most 384 MB)", {}},
        {"runs-small.bmp", test::runLengthBmp(1200, 800), nullptr, {480, 320}},
        // Frames of one pixel on a screen of 25 megapixels, decoded at its size.
        {"frames.gif", test::animatedGif(10000, 10000, 100000), "(100 megapixels of this kind of GIF take 772 MB to read; at most 384 MB)", {}},
        {"frames-small.gif", test::animatedGif(1200, 800, 1000), nullptr, {480, 320}},
        {"long-codes.gif", test::gifOfLongCodes(300000), "stored in codes that would take too long to read", {}},
        {"texts.png", test::pngOfTexts(20), "carries too much text to be read", {}},
        {"profiles.png", test::pngOfProfiles(2000), "carries too large a colour profile to be read", {}},
        {"arithmetic.jpg", arithmeticPhotos().sequential, nullptr, {427, 320}},
        {"arithmetic-progressive.jpg", arithmeticPhotos().progressive, nullptr, {427, 320}},
        // Seconds of decoding past its bytes, which no walk tells from a photo's: the reader's CPU
        // ceiling stops it.
        {"arithmetic-cut-short.jpg", test::arithmeticScanCutShort(12000), "takes longer to read than a photo may take", {}},
        {"translucent.webp", written(translucent, "webp"), nullptr, {480, 320}},
        {"photo.svg", written(translucent, "png"), nullptr, {480, 320}},
    };
    const auto folder = dataRootDirectory() / "hostile";
    std::filesystem::create_directories(folder);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        std::ofstream(folder / row.file, std::ios::binary) << row.bytes;
        const Data bytes(row.bytes.begin(), row.bytes.end());
        for (const PictureSource& source : {PictureSource(bytes), PictureSource(folder / row.file)}) {
            ReducedImage read;
            const uint64_t peak = test::allocatedPeak([&] { read = readReducedImage(source, 320); });
            if (row.refusal) {
                EXPECT_FALSE(read.image);
                EXPECT_NE(read.refusal.find(row.refusal), std::string::npos) << read.refusal;
                EXPECT_LT(peak, uint64_t(4) << 20) << "refused before any decoder ran";
                continue;
            }
            ASSERT_TRUE(read.image) << read.refusal;
            EXPECT_EQ(read.image->uprightImage().size(), row.size);
            QByteArray held = QByteArray::fromStdString(row.bytes);
            QBuffer device(&held);
            device.open(QIODevice::ReadOnly);
            if (pictureFormatOf(device) == PictureFormat::Jpeg) {
                const auto layout = readJpegLayout(device);
                ASSERT_TRUE(layout);
                const QSize size(int(layout->width), int(layout->height));
                EXPECT_LE(peak, jpegDecodeBytes(*layout, size, reducedSize(size, 320)));
                continue;
            }
            const auto decoded = decodedImageOf(device, *pictureFormatOf(device));
            ASSERT_TRUE(decoded);
            EXPECT_LE(peak, decodeBytes(*decoded, reducedSize(decoded->size, 320)));
        }
    }
    std::filesystem::remove_all(folder);
}

// Bytes in memory that count what is read of them.
class CountedBytes : public QBuffer {
public:
    explicit CountedBytes(const std::string& bytes) : held_(QByteArray::fromStdString(bytes)) {
        setBuffer(&held_);
        open(QIODevice::ReadOnly);
    }
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 read = QBuffer::readData(data, most);
        bytesRead += std::max<qint64>(read, 0);
        return read;
    }

private:
    QByteArray held_;
};

// A PNG's walk stops at the first chunk past what may be inflated and names what it found there:
// thousands of such chunks cost no more than two.
TEST(DecodeBytes, APngIsRefusedAtTheFirstChunkPastWhatMayBeInflated) {
    const struct {
        const char* what;
        std::string bytes;
        const char* refusal;
    } rows[] = {
        {"2000 colour profiles of 2 MB", test::pngOfProfiles(2000), "The picture carries too large a colour profile to be read"},
        {"20 texts of 8 MB", test::pngOfTexts(20), "The picture carries too much text to be read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CountedBytes device(row.bytes);
        const auto decoded = decodedPngOf(device);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->refusal.rfind(row.refusal, 0), 0u) << decoded->refusal;
        EXPECT_LT(device.bytesRead, 64 * 1024) << "of " << row.bytes.size();
    }
}

// Children of this process that ended and were not reaped.
int unreapedReaders() {
    int found = 0;
    for (const auto& child : test::childProcesses()) found += child.state == 'Z';
    return found;
}
// Sockets and memory files this process holds: a reader's, or the bytes handed to one.
size_t readerDescriptors() {
    size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        found += target.starts_with("socket:") || target.starts_with("/memfd:");
    }
    return found;
}

// A picture whose decoder passes the walks' bounds and then allocates without end, works without
// end, or crashes, is stopped in its reader process and refused in words. From inside the real
// reader (test hooks, PictureReaderTestHooks.h): every way out is refused, it holds no descriptor
// of the program's (one is left open here without close-on-exec), the program's CPU watch alone
// ends a reader that spins or dribbles its answer, the kernel's CPU limit alone ends one the
// program does not watch, a reader that stops is ended and said to have stopped, and one that
// answers and then sleeps holds nothing up. The program reaps every reader, keeps no descriptor of it,
// and reads the next picture at once.
TEST(PictureReader, APictureThatPassesItsReadersCeilingsIsRefusedInWordsAndTheNextIsRead) {
    const std::string photo = written(QImage(1200, 800, QImage::Format_RGB32), "jpeg");
    const Data photoBytes(photo.begin(), photo.end());
    const auto readsTheNext = [&] {
        const ReducedImage next = readReducedImage(photoBytes, 320);
        ASSERT_TRUE(next.image) << next.refusal;
        EXPECT_EQ(next.image->uprightImage().size(), QSize(480, 320));
    };
    readsTheNext();
    const size_t descriptors = readerDescriptors();
    const struct {
        const char* file;
        std::string bytes;
        const char* hook;
        std::string refusal;  // or read
    } rows[] = {
        // 65,536 groups of codes: 1.3 GB of tables.
        {"groups.webp", test::losslessWebpOfManyGroups(1024, 1024, 65536), nullptr, pictureNeedsTooMuchMemory()},
        {"alpha-groups.webp", test::lossyWebpWithAlphaOfManyGroups(1024, 1024, 65536), nullptr,
         pictureNeedsTooMuchMemory()},
        {"few-groups.webp", test::losslessWebpOfManyGroups(1024, 1024, 600), nullptr, {}},
        {"few-alpha-groups.webp", test::lossyWebpWithAlphaOfManyGroups(1024, 1024, 600), nullptr, {}},
        {"crash.jpg", photo, "crash", pictureReaderStopped()},
        {"spin.jpg", photo, "spin", pictureTakesTooLong()},
        {"dribble.jpg", photo, "dribble", pictureTakesTooLong()},
        // Only the kernel's limit makes this answer (PictureReaderTestHooks.cpp).
        {"spin-to-limit.jpg", photo, "spin-to-limit", "The picture is damaged and could not be read."},
        {"allocate.jpg", photo, "allocate", pictureNeedsTooMuchMemory()},
        {"stop.jpg", photo, "stop", pictureReaderStopped()},
        {"escape.jpg", photo, "escape", {}},
        {"descriptors.jpg", photo, "descriptors", {}},
        {"linger.jpg", photo, "linger", {}},
    };
    const int inherited = open("/dev/null", O_RDONLY);
    const auto folder = dataRootDirectory() / "hostile";
    std::filesystem::create_directories(folder);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        std::ofstream(folder / row.file, std::ios::binary) << row.bytes;
        const Data bytes(row.bytes.begin(), row.bytes.end());
        // What a hook does is the same for either source.
        for (const PictureSource& source : {PictureSource(bytes), PictureSource(folder / row.file)}) {
            if (row.hook && !std::holds_alternative<std::filesystem::path>(source)) continue;
            if (row.hook) setenv("MYVELTORA_PICTURE_READER_HOOK", row.hook, 1);
            ReducedImage read;
            const uint64_t peak = test::allocatedPeak([&] { read = readReducedImage(source, 320); });
            unsetenv("MYVELTORA_PICTURE_READER_HOOK");
            if (row.refusal.empty()) {
                EXPECT_TRUE(read.image) << read.refusal;
            } else {
                EXPECT_FALSE(read.image);
                EXPECT_EQ(read.refusal, row.refusal);
                EXPECT_LT(peak, uint64_t(4) << 20) << "the program holds none of what its reader made";
            }
            readsTheNext();
            // A spare ended for waiting too long is reaped by the thread that ends it once all its
            // threads have gone, which on a busy machine takes seconds: one never reaped stays.
            for (int tries = 0; tries < 3000 && unreapedReaders() > 0; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(unreapedReaders(), 0);
        }
    }
    close(inherited);
    // The reads leave none behind: at most the spare's socket, and the pair of one starting.
    EXPECT_LE(readerDescriptors(), descriptors + 2);
    // Read whole, as the program's services read pictures: the same ceilings.
    const std::string groups = test::losslessWebpOfManyGroups(1024, 1024, 65536);
    EXPECT_FALSE(UIImage::imageWithData(std::span(reinterpret_cast<const uint8_t*>(groups.data()), groups.size())));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mv

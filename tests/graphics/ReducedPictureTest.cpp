// A picture read reduced (a thumbnail, a pick) shows the colours its file holds, whatever Qt's own
// reduction makes of its kind: pixels of 16 bits with alpha, grey and palette pictures with
// transparency, each read by the real reader beside its 8-bit twin read the same way. Inks that Qt
// hands out as they are become the colours its decoder made of them before.
#include "platform/graphics/ReducedImageFile.h"
#include "platform/graphics/StraightPixels.h"
#include "TaggedPhotos.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace mv {
namespace {

using test::kBands;
using test::kBandSide;

constexpr std::array<int, kBands> kAlphas{255, 128, 16, 0};

// The colour bands at these alphas, straight, of 16 bits a channel.
QImage alphaBands() {
    QImage image(test::bandsSize(), QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const size_t band = test::bandAt(x, y, false);
            const auto& c = test::kRgbBands[band];
            reinterpret_cast<QRgba64*>(image.scanLine(y))[x] =
                QRgba64::fromRgba64(quint16(c[0] * 257), quint16(c[1] * 257), quint16(c[2] * 257), quint16(kAlphas[band] * 257));
        }
    return image;
}

std::string sample(int value, bool sixteen) { return sixteen ? std::string{char(value), char(value)} : std::string(1, char(value)); }

// The grey bands of 8 or 16 bits, with an alpha channel of `alphas`.
std::string greyPngWithAlpha(bool sixteen, const std::array<int, kBands>& alphas) {
    return test::pngOf(
        test::bandsSize(), '\x04', {},
        [&](int) {
            std::string row;
            for (int x = 0; x < test::bandsSize().width(); ++x) {
                const size_t band = test::bandAt(x, 0, false);
                row += sample(test::kGreyBands[band], sixteen) + sample(alphas[band], sixteen);
            }
            return row;
        },
        sixteen ? '\x10' : '\x08');
}

// The grey bands of 8 or 16 bits without alpha, the last band's grey made transparent by tRNS.
std::string greyPngWithTransparentGrey(bool sixteen) {
    const int key = test::kGreyBands[kBands - 1];
    return test::pngOf(
        test::bandsSize(), '\x00', test::pngChunk("tRNS", std::string{char(sixteen ? key : 0), char(key)}),
        [&](int) {
            std::string row;
            for (int x = 0; x < test::bandsSize().width(); ++x) row += sample(test::kGreyBands[test::bandAt(x, 0, false)], sixteen);
            return row;
        },
        sixteen ? '\x10' : '\x08');
}

// The colour bands as a palette of their colours at these alphas (tRNS).
std::string palettePngWithAlpha() {
    std::string alphas;
    for (const int alpha : kAlphas) alphas += char(alpha);
    std::string png = test::palettePng({});
    return png.insert(png.find("IDAT") - 4, test::pngChunk("tRNS", alphas));
}

std::string text(const QColor& c) {
    char out[48];
    std::snprintf(out, sizeof out, "(%d,%d,%d a%d)", c.red(), c.green(), c.blue(), c.alpha());
    return out;
}

// The picture read reduced so that its shorter side is `side`.
QImage readReduced(const std::string& bytes, double side) {
    const ReducedImage read = readReducedImage(Data(bytes.begin(), bytes.end()), side);
    return read.image ? read.image->uprightImage() : QImage();
}

// Each band's middle of `picture` read reduced as a thumbnail and as a pick is: its alpha that of
// `twin`'s, read the same way, and where it is not transparent its straight colour within 3.
void expectAsItsTwin(const char* name, const std::string& picture, const std::string& twin) {
    for (const int divisor : {2, 4}) {
        const QImage read = readReduced(picture, double(kBandSide) / divisor), twinRead = readReduced(twin, double(kBandSide) / divisor);
        ASSERT_FALSE(read.isNull()) << name;
        ASSERT_FALSE(twinRead.isNull()) << name << "'s twin";
        for (int band = 0; band < kBands; ++band) {
            const QPoint at = test::bandMiddle(band) / divisor;
            const QColor got = read.pixelColor(at), want = twinRead.pixelColor(at);
            std::printf("%-34s 1/%d band %d: %-20s twin %s\n", name, divisor, band, text(got).c_str(), text(want).c_str());
            const std::string where = std::string(name) + " at 1/" + std::to_string(divisor) + ", band " + std::to_string(band) +
                                      ": " + text(got) + " against " + text(want);
            EXPECT_LE(std::abs(got.alpha() - want.alpha()), 1) << where;
            if (want.alpha() == 0) continue;
            EXPECT_LE(std::abs(got.red() - want.red()), 3) << where;
            EXPECT_LE(std::abs(got.green() - want.green()), 3) << where;
            EXPECT_LE(std::abs(got.blue() - want.blue()), 3) << where;
        }
    }
}

TEST(ReducedPicture, ShowsTheStraightColoursOfItsFileAsItsEightBitTwinDoes) {
    const std::string adobe = test::iccpChunk(test::adobeRgbProfile());
    // The twin itself is the file's colours.
    const QImage twin = readReduced(test::straightPng(alphaBands(), false, true, {}), kBandSide / 2.0);
    for (int band = 0; band + 1 < kBands; ++band) {
        const auto& c = test::kRgbBands[size_t(band)];
        EXPECT_EQ(twin.pixelColor(test::bandMiddle(band) / 2), QColor(c[0], c[1], c[2], kAlphas[size_t(band)])) << band;
    }
    const struct {
        const char* name;
        std::string picture, twin;
    } kinds[] = {
        {"16-bit RGBA", test::straightPng(alphaBands(), true, true, {}), test::straightPng(alphaBands(), false, true, {})},
        {"16-bit RGBA, Adobe RGB", test::straightPng(alphaBands(), true, true, adobe),
         test::straightPng(alphaBands(), false, true, adobe)},
        {"16-bit grey with alpha", greyPngWithAlpha(true, kAlphas), greyPngWithAlpha(false, kAlphas)},
        {"8-bit grey with tRNS", greyPngWithTransparentGrey(false), greyPngWithAlpha(false, {255, 255, 255, 0})},
        {"16-bit grey with tRNS", greyPngWithTransparentGrey(true), greyPngWithAlpha(false, {255, 255, 255, 0})},
        {"palette with tRNS", palettePngWithAlpha(), test::straightPng(alphaBands(), false, true, {})},
    };
    for (const auto& kind : kinds) expectAsItsTwin(kind.name, kind.picture, kind.twin);
}

// A PNG of `size` at 16 bits a channel, of `channels` (1 grey, 4 RGBA), each row deflated as it is
// made: a scan's hundreds of megabytes are never held at once.
std::string largeSixteenBitPng(QSize size, int channels, const std::function<void(int y, quint16* row)>& row) {
    const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    z_stream stream{};
    deflateInit(&stream, 1);
    std::string deflated;
    std::vector<quint16> values(size_t(size.width()) * size_t(channels));
    std::string bytes(1 + values.size() * 2, '\0');
    char out[1 << 16];
    for (int y = 0; y <= size.height(); ++y) {
        const bool last = y == size.height();
        if (!last) {
            row(y, values.data());
            for (size_t i = 0; i < values.size(); ++i) bytes[1 + 2 * i] = char(values[i] >> 8), bytes[2 + 2 * i] = char(values[i]);
        }
        stream.next_in = reinterpret_cast<Bytef*>(bytes.data());
        stream.avail_in = last ? 0 : uInt(bytes.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           test::pngChunk("IHDR", be32(uint32_t(size.width())) + be32(uint32_t(size.height())) + '\x10' +
                                      char(channels == 1 ? 0 : 6) + std::string("\x00\x00\x00", 3)) +
           test::pngChunk("IDAT", deflated) + test::pngChunk("IEND", "");
}

// A 16-bit scan far past what its decoder would hold of it whole (a film scanner's 48-megapixel
// grey, a 25-megapixel RGBA picture) is read by rows, reduced as they come, within its reader's
// ceilings: its thumbnail and its pick show each band's level within 1, as its 8-bit twin holds it.
TEST(ReducedPicture, ALargeSixteenBitScanIsReadByRowsAsItsEightBitTwinIs) {
    const auto bandOf = [](int x, int width) { return size_t(x * kBands / width); };
    const QSize grey(8000, 6000), rgba(6000, 4200);
    const std::string scans[] = {
        largeSixteenBitPng(grey, 1,
                           [&](int, quint16* row) {
                               for (int x = 0; x < grey.width(); ++x) row[x] = quint16(test::kGreyBands[bandOf(x, grey.width())] * 257);
                           }),
        largeSixteenBitPng(rgba, 4, [&](int, quint16* row) {
            for (int x = 0; x < rgba.width(); ++x) {
                const size_t band = bandOf(x, rgba.width());
                const auto& c = test::kRgbBands[band];
                const int alpha = std::max(kAlphas[band], 16);
                for (int k = 0; k < 3; ++k) row[4 * x + k] = quint16(c[size_t(k)] * 257);
                row[4 * x + 3] = quint16(alpha * 257);
            }
        }),
    };
    for (const double side : {150.0, 1280.0}) {
        for (int scan = 0; scan < 2; ++scan) {
            const ReducedImage read = readReducedImage(Data(scans[scan].begin(), scans[scan].end()), side);
            ASSERT_TRUE(read.image) << scan << " at " << side << ": " << read.refusal;
            const QImage image = read.image->uprightImage();
            EXPECT_EQ(std::min(image.width(), image.height()), int(side)) << scan;
            for (int band = 0; band < kBands; ++band) {
                const QColor got = image.pixelColor(image.width() * (2 * band + 1) / (2 * kBands), image.height() / 2);
                const auto& c = test::kRgbBands[size_t(band)];
                const QColor want = scan == 0 ? QColor(test::kGreyBands[size_t(band)], test::kGreyBands[size_t(band)],
                                                       test::kGreyBands[size_t(band)])
                                              : QColor(c[0], c[1], c[2], std::max(kAlphas[size_t(band)], 16));
                std::printf("16-bit scan %d at %.0f, band %d: %s, its level %s\n", scan, side, band, text(got).c_str(),
                            text(want).c_str());
                EXPECT_LE(std::abs(got.red() - want.red()), 1) << scan << " band " << band << " " << text(got);
                EXPECT_LE(std::abs(got.green() - want.green()), 1) << scan << " band " << band << " " << text(got);
                EXPECT_LE(std::abs(got.blue() - want.blue()), 1) << scan << " band " << band << " " << text(got);
                EXPECT_LE(std::abs(got.alpha() - want.alpha()), 1) << scan << " band " << band << " " << text(got);
            }
        }
    }
}

// Inks as Qt 6.8 and later hand them out (cyan, magenta, yellow and black, 255 the most) show as
// Qt's decoder showed them before: what a plain reader shows of a CMYK JPEG without its profile.
TEST(ReducedPicture, InksWithoutTheirProfileShowAsAPlainReaderShowsThem) {
    QImage inks(kBands, 1, QImage::Format_RGB32);
    for (int band = 0; band < kBands; ++band) std::memcpy(inks.scanLine(0) + 4 * band, test::kInkBands[size_t(band)].data(), 4);
    const QImage colours = colorsOfPlainInks(inks);
    ASSERT_EQ(colours.format(), QImage::Format_RGB32);
    const auto plain = test::plainInkBands();
    for (int band = 0; band < kBands; ++band)
        EXPECT_EQ(colours.pixelColor(band, 0), plain[size_t(band)]) << band << ": " << text(colours.pixelColor(band, 0));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt's own inks: a CMYK JPEG without a profile read whole and reduced.
    const std::string jpeg = test::cmykJpeg({});
    for (const double side : {0.0, kBandSide / 2.0}) {
        const QImage read = readReduced(jpeg, side);
        ASSERT_FALSE(read.isNull()) << side;
        for (int band = 0; band < kBands; ++band) {
            const QColor got = read.pixelColor(test::bandMiddle(band) / (side > 0 ? 2 : 1)), want = plain[size_t(band)];
            EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) + std::abs(got.blue() - want.blue()), 9)
                << band << ": " << text(got);
        }
    }
#endif
}

}  // namespace
}  // namespace mv

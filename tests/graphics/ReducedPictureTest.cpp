// A picture read reduced (a thumbnail, a pick) shows the colours its file holds, whatever Qt's own
// reduction makes of its kind: pixels of 16 bits with alpha, grey and palette pictures with
// transparency, each read by the real reader beside its 8-bit twin read the same way. Inks that Qt
// hands out as they are become the colours its decoder made of them before.
#include "platform/graphics/ReducedImageFile.h"
#include "platform/graphics/StraightPixels.h"
#include "TaggedPhotos.h"

#include <gtest/gtest.h>

#include <cstdio>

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

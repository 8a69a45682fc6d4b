/*
 * Draws small pictures, rectangles and a shadow into bitmap contexts and compares single pixels or
 * bytes with the expected ones. Some contexts write to a buffer the test owns, others hold their
 * own pixels and are read back through makeImage. Drawing coordinates have y pointing up while
 * buffers and images store the top row first, so the expectations flip rows: y 0 in a context 4
 * high is image row 3.
 */
#include "platform/graphics/BitmapContext.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace mv {
namespace {

// Gives red and green over blue and half-transparent white, rows counted from the top, so that a
// flipped axis or swapped channels show up as a wrong colour.
std::shared_ptr<const CGImage> twoByTwo() {
    QImage pixels(2, 2, QImage::Format_ARGB32);
    pixels.setPixel(0, 0, 0xFFFF0000);  // top left red
    pixels.setPixel(1, 0, 0xFF00FF00);
    pixels.setPixel(0, 1, 0xFF0000FF);
    pixels.setPixel(1, 1, 0x80FFFFFF);  // half-transparent white
    return CGImage::create(pixels, CGColorSpace::deviceRGB());
}

TEST(BitmapContext, DrawsIntoTheCallersBufferInItsByteLayout) {
    // The 0x11 filling is neither 0 nor 255, so a byte the drawing never reached cannot pass for a
    // drawn one.
    std::vector<uint8_t> buffer(2 * 2 * 4, 0x11);
    // The two 8s are bits per component and bytes per row: 2 pixels of 4 bytes make a row of 8.
    auto context = CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceRGB(),
                                           CGImageAlphaInfo::NoneSkipLast);
    ASSERT_TRUE(context);
    context->setBlendMode(CGBlendMode::Copy);
    context->drawImage(CGRectMake(0, 0, 2, 2), *twoByTwo());
    // Three bytes of a pixel are compared, since the layout leaves the fourth unused. Pixel (1, 0)
    // starts at byte 4 and row 1 at byte 8.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 3), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 4, buffer.begin() + 7), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 8, buffer.begin() + 11), (std::vector<uint8_t>{0, 0, 255}));

    auto image = context->makeImage();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->hasAlpha());
    buffer[0] = 7;  // the image is a copy
    EXPECT_EQ(qRed(image->qImage().pixel(0, 0)), 255);
}

TEST(BitmapContext, OriginIsTheBottomLeftCorner) {
    std::vector<uint8_t> buffer(2 * 2 * 4, 0);
    auto context = CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceRGB(),
                                           CGImageAlphaInfo::PremultipliedLast);
    ASSERT_TRUE(context);
    QImage red(1, 1, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The unit square at the origin must land in the last row stored: row 1 times 8 bytes is
    // offset 8.
    context->drawImage(CGRectMake(0, 0, 1, 1), *CGImage::create(red, CGColorSpace::deviceRGB()));
    EXPECT_EQ(buffer[8], 255);  // row 1 (bottom), column 0
    EXPECT_EQ(buffer[0], 0);
}

TEST(BitmapContext, RefusesLayoutsItCannotDraw) {
    // 64 bytes exceed what these layouts span (at most 2 rows of 16), so the refusals concern the
    // layout, not the room.
    std::vector<uint8_t> buffer(64);
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceCMYK(),
                                         CGImageAlphaInfo::NoneSkipLast));
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceGray(),
                                         CGImageAlphaInfo::None));
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 16, 16, CGColorSpace::deviceRGB(),
                                         CGImageAlphaInfo::NoneSkipLast));
    // 7 bytes cannot hold a row of 2 pixels at 4 bytes each.
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 8, 7, CGColorSpace::deviceRGB(),
                                         CGImageAlphaInfo::NoneSkipLast));
    EXPECT_FALSE(CGBitmapContext::create(nullptr, 2, 2, 8, 8, CGColorSpace::deviceRGB(),
                                         CGImageAlphaInfo::NoneSkipLast));
}

// Pixels of its own, drawn with paths and fills (y up) and with images scaled without smoothing.
TEST(BitmapContext, OwnPixelsDrawnThroughADrawingContext) {
    // A zero width yields no context, so callers have to test the result before drawing.
    EXPECT_FALSE(CGBitmapContext::createWithSize(0, 2, CGColorSpace::deviceRGB(), CGImageAlphaInfo::PremultipliedLast));
    auto context = CGBitmapContext::createWithSize(4, 4, CGColorSpace::deviceRGB(), CGImageAlphaInfo::PremultipliedLast);
    ASSERT_TRUE(context);
    EXPECT_EQ(qAlpha(context->makeImage()->qImage().pixel(0, 0)), 0);  // transparent at first
    const float red[4] = {1, 0, 0, 1};
    const auto color = CGColor::create(CGColorSpace::deviceRGB(), red);
    context->draw([&](CGContext& c) {
        c.setFillColor(color.get());
        c.fillRect(CGRectMake(0, 0, 4, 1));  // the bottom row
    });
    const QImage filled = context->makeImage()->qImage();
    EXPECT_EQ(filled.pixelColor(0, 3), QColor(Qt::red));
    EXPECT_EQ(filled.pixelColor(0, 0).alpha(), 0);

    // 2 × 2 blown up to 4 × 4: hard edges, every pixel one of the source's.
    auto blocks = CGBitmapContext::createWithSize(4, 4, CGColorSpace::deviceRGB(), CGImageAlphaInfo::NoneSkipLast);
    ASSERT_TRUE(blocks);
    // Without smoothing a source pixel becomes a 2 × 2 block. The pixels checked below touch the
    // block borders, where interpolation would mix neighbouring colours.
    blocks->setInterpolationQuality(CGInterpolationQuality::None);
    blocks->drawImage(CGRectMake(0, 0, 4, 4), *twoByTwo());
    const QImage big = blocks->makeImage()->qImage();
    EXPECT_EQ(big.pixelColor(0, 3).alpha(), 255);  // opaque: the unused byte is set
    EXPECT_EQ(big.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(big.pixelColor(2, 1), QColor(Qt::green));
    EXPECT_EQ(big.pixelColor(1, 2), QColor(Qt::blue));
}

// A rectangle filled directly lands on the same pixels as the same rectangle filled as a path,
// whole, fractional or given with a negative size: only the antialiased edges may differ, by the
// rounding of their coverage.
TEST(BitmapContext, ARectangleFillsAsItsPathDoes) {
    // An alpha below 1 lets a difference in blending show as well as one in coverage.
    const float blue[4] = {0.2f, 0.4f, 0.9f, 0.8f};
    const auto color = CGColor::create(CGColorSpace::deviceRGB(), blue);
    // The last rectangle extends left and down from its origin: it covers x from 18.1 to 30.3 and
    // y from 20.7 to 30.6.
    for (const CGRect rect : {CGRectMake(4, 4, 20, 10), CGRectMake(3.5f, 7.25f, 20.5f, 5.75f), CGRectMake(30.3f, 30.6f, -12.2f, -9.9f)}) {
        // A fresh context for each call keeps the two fills from blending over one another.
        auto picture = [&](bool asPath) {
            auto context = CGBitmapContext::createWithSize(40, 40, CGColorSpace::deviceRGB(), CGImageAlphaInfo::PremultipliedLast);
            context->draw([&](CGContext& c) {
                c.setFillColor(color.get());
                if (asPath) {
                    c.addRect(rect);
                    c.fillPath();
                } else {
                    c.fillRect(rect);
                }
            });
            return context->makeImage()->qImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage direct = picture(false), path = picture(true);
        int worst = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb a = direct.pixel(x, y), b = path.pixel(x, y);
                // Keeps the largest difference of any channel at any pixel, so one bad pixel is
                // not averaged away.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                  std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 4) << rect.origin.x << "," << rect.origin.y << " " << rect.size.width << "x" << rect.size.height;
        // Two empty pictures would match too, so the middle must be painted. For the first
        // rectangle that is x 14 and y 9, hence image row 39 - 9 = 30. The halved sizes keep their
        // sign, so this holds for the negative one.
        EXPECT_GT(qAlpha(direct.pixel(int(rect.origin.x + rect.size.width / 2), 39 - int(rect.origin.y + rect.size.height / 2))), 0);
    }
}

// A blurred shadow spreads evenly round its shape and fades with the distance from it.
TEST(BitmapContext, ABlurredShadowFadesEvenlyAwayFromItsShape) {
    auto context = CGBitmapContext::createWithSize(60, 60, CGColorSpace::deviceRGB(), CGImageAlphaInfo::PremultipliedLast);
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    const auto fill = CGColor::create(CGColorSpace::deviceRGB(), white);
    const auto shade = CGColor::create(CGColorSpace::deviceRGB(), black);
    context->draw([&](CGContext& c) {
        // With no offset the shadow is centred on the shape, which the comparisons of opposite
        // sides rely on.
        c.setShadow(CGSizeZero, 8, shade.get());
        c.setFillColor(fill.get());
        c.fillRect(CGRectMake(20, 20, 20, 20));
    });
    const QImage image = context->makeImage()->qImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(30, 30), 0xFFFFFFFFu);  // the shape itself, drawn over its shadow
    for (int out = 1; out <= 10; ++out) {
        // The square covers columns and rows 20 to 39, so 20 - out and 39 + out lie equally far
        // outside it on opposite sides.
        const int left = qAlpha(image.pixel(20 - out, 30)), right = qAlpha(image.pixel(39 + out, 30));
        const int above = qAlpha(image.pixel(30, 20 - out)), below = qAlpha(image.pixel(30, 39 + out));
        EXPECT_EQ(left, right) << out << " pixels out";
        EXPECT_EQ(above, below) << out << " pixels out";
        EXPECT_NEAR(left, above, 1) << out << " pixels out";  // rows and columns round apart
        EXPECT_GT(left, 0) << out << " pixels out";
        EXPECT_EQ(qRed(image.pixel(20 - out, 30)), 0) << "the shadow is black";
        // One pixel nearer than out = 1 is column 20, the opaque shape itself, so the fading is
        // compared from the second pixel on.
        if (out > 1) {
            EXPECT_LT(left, qAlpha(image.pixel(21 - out, 30))) << out << " pixels out";
        }
    }
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);  // beyond the blur's reach
}

}  // namespace
}  // namespace mv

#include "platform/graphics/BitmapContext.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"

#include <gtest/gtest.h>

#include <vector>

namespace mv {
namespace {

std::shared_ptr<const CGImage> twoByTwo() {
    QImage pixels(2, 2, QImage::Format_ARGB32);
    pixels.setPixel(0, 0, 0xFFFF0000);  // top left red
    pixels.setPixel(1, 0, 0xFF00FF00);
    pixels.setPixel(0, 1, 0xFF0000FF);
    pixels.setPixel(1, 1, 0x80FFFFFF);  // half-transparent white
    return CGImage::create(pixels, CGColorSpace::deviceRGB());
}

TEST(BitmapContext, DrawsIntoTheCallersBufferInItsByteLayout) {
    std::vector<uint8_t> buffer(2 * 2 * 4, 0x11);
    auto context = CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceRGB(),
                                           CGImageAlphaInfo::NoneSkipLast);
    ASSERT_TRUE(context);
    context->setBlendMode(CGBlendMode::Copy);
    context->drawImage(CGRectMake(0, 0, 2, 2), *twoByTwo());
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
    context->drawImage(CGRectMake(0, 0, 1, 1), *CGImage::create(red, CGColorSpace::deviceRGB()));
    EXPECT_EQ(buffer[8], 255);  // row 1 (bottom), column 0
    EXPECT_EQ(buffer[0], 0);
}

TEST(BitmapContext, RefusesLayoutsItCannotDraw) {
    std::vector<uint8_t> buffer(64);
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceCMYK(),
                                         CGImageAlphaInfo::NoneSkipLast));
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 8, 8, CGColorSpace::deviceGray(),
                                         CGImageAlphaInfo::None));
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 16, 16, CGColorSpace::deviceRGB(),
                                         CGImageAlphaInfo::NoneSkipLast));
    EXPECT_FALSE(CGBitmapContext::create(buffer.data(), 2, 2, 8, 7, CGColorSpace::deviceRGB(),
                                         CGImageAlphaInfo::NoneSkipLast));
    EXPECT_FALSE(CGBitmapContext::create(nullptr, 2, 2, 8, 8, CGColorSpace::deviceRGB(),
                                         CGImageAlphaInfo::NoneSkipLast));
}

// Pixels of its own, drawn with paths and fills (y up) and with images scaled without smoothing.
TEST(BitmapContext, OwnPixelsDrawnThroughADrawingContext) {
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
    blocks->setInterpolationQuality(CGInterpolationQuality::None);
    blocks->drawImage(CGRectMake(0, 0, 4, 4), *twoByTwo());
    const QImage big = blocks->makeImage()->qImage();
    EXPECT_EQ(big.pixelColor(0, 3).alpha(), 255);  // opaque: the unused byte is set
    EXPECT_EQ(big.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(big.pixelColor(2, 1), QColor(Qt::green));
    EXPECT_EQ(big.pixelColor(1, 2), QColor(Qt::blue));
}

}  // namespace
}  // namespace mv

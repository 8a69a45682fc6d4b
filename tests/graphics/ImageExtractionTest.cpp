// Reducing pictures, square thumbnails and the ARGB bitmap of the colour extraction.
#include <gtest/gtest.h>

#include "platform/graphics/ImageExtraction.h"

namespace mv {
namespace {

std::shared_ptr<UIImage> flatImage(int width, int height, QColor color, float scale = 1.0f) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(color);
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()), scale);
}

TEST(ImageExtraction, ScaledNeverEnlargedLongerSideLimited) {
    struct Case {
        int width, height;
        double length;
        int expectedWidth, expectedHeight;
    } cases[] = {{400, 300, 100, 100, 75}, {301, 1000, 100, 31, 100}, {50, 20, 100, 50, 20}, {100, 100, 100, 100, 100}};
    for (const Case& c : cases) {
        const auto scaled = scaledImageWithSize(*flatImage(c.width, c.height, Qt::red), c.length);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(int(scaled->CGImageRef()->width()), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(int(scaled->CGImageRef()->height()), c.expectedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(scaled->scale(), 1.0f);
        EXPECT_EQ(scaled->CGImageRef()->qImage().pixelColor(c.expectedWidth - 1, c.expectedHeight - 1), QColor(Qt::red));
    }
}

TEST(ImageExtraction, FittedSquareCutsTheLongerSide) {
    QImage pixels(200, 100, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    for (int x = 100; x < 200; ++x)
        for (int y = 0; y < 100; ++y) pixels.setPixelColor(x, y, Qt::green);
    const auto image = UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
    const auto square = fittedSquareImageOfLength(*image, 31.0);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->CGImageRef()->width(), square->CGImageRef()->height());
    const QImage& out = square->CGImageRef()->qImage();
    EXPECT_EQ(out.pixelColor(out.width() - 1, out.height() / 2), QColor(Qt::blue));  // the green half is cut
}

// Bytes A, R, G, B of each pixel, premultiplied, rows of 4 × width bytes.
TEST(ImageExtraction, ARGBBitmapHoldsAlphaFirstBytes) {
    const auto image = flatImage(3, 2, QColor(200, 100, 50, 128));
    auto bitmap = copyARGBBitmapContext(*image);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->context->bytesPerRow(), 12u);
    const uint8_t* p = bitmap->data();
    EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0);  // blank before drawing
    bitmap->context->drawImage({{0, 0}, {3, 2}}, *image->CGImageRef());
    for (size_t i = 0; i < 6; ++i) {
        const uint8_t* pixel = p + 4 * i;
        EXPECT_EQ(pixel[0], 128);
        EXPECT_NEAR(pixel[1], 100, 1);
        EXPECT_NEAR(pixel[2], 50, 1);
        EXPECT_NEAR(pixel[3], 25, 1);
    }
    EXPECT_EQ(bitmap->context->makeImage()->qImage().pixelColor(0, 0).alpha(), 128);
}

}  // namespace
}  // namespace mv

// Reducing pictures, square thumbnails and the ARGB bitmap of the colour extraction.
#include <gtest/gtest.h>

#include "platform/graphics/ImageExtraction.h"

#include "platform/foundation/Exception.h"
#include "platform/graphics/Context.h"

#include <array>
#include <limits>

namespace mv {
namespace {

// One colour throughout, so that a test may probe any pixel. ARGB32 is not premultiplied: a
// translucent colour goes in as given, and premultiplied bytes found in a context come from the
// drawing.
std::shared_ptr<UIImage> flatImage(int width, int height, QColor color, float scale = 1.0f) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(color);
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()), scale);
}

// The shorter side is rounded up: 301 × 1000 at 100 is scaled by 0.1, and 30.1 becomes 31. A
// picture already within the length, such as 50 × 20, keeps its size.
TEST(ImageExtraction, ScaledNeverEnlargedLongerSideLimited) {
    struct Case {
        int width, height;
        double length;
        int expectedWidth, expectedHeight;
    } cases[] = {{400, 300, 100, 100, 75}, {301, 1000, 100, 31, 100}, {50, 20, 100, 50, 20}, {100, 100, 100, 100, 100},
                 {320, 240, 100, 100, 75}, {60, 40, 100, 60, 40}, {101, 50, 100, 100, 50}};
    for (const Case& c : cases) {
        const auto scaled = scaledImageWithSize(*flatImage(c.width, c.height, Qt::red), c.length);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(int(scaled->CGImageRef()->width()), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(int(scaled->CGImageRef()->height()), c.expectedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(scaled->scale(), 1.0f);
        // The last pixel is where a rounded-up side would show: a canvas 31 wide for 30.1 pixels
        // of picture must still be fully red there, not blended with the blank behind it.
        EXPECT_EQ(scaled->CGImageRef()->qImage().pixelColor(c.expectedWidth - 1, c.expectedHeight - 1), QColor(Qt::red));
    }
}

TEST(ImageExtraction, FittedSquareCutsTheLongerSide) {
    QImage pixels(200, 100, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    // The right half is green, so the colours tell which part of the longer side is kept. A cut
    // from the middle would keep x from 50 to 149 and show green at the right edge; keeping the
    // first 100 columns leaves blue alone.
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
    // The six pixels of 3 × 2 are read as one run, which works because the rows of 12 bytes have
    // no padding. Each colour is multiplied by 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50
    // gives 25.1, hence the tolerance of 1 for rounding.
    for (size_t i = 0; i < 6; ++i) {
        const uint8_t* pixel = p + 4 * i;
        EXPECT_EQ(pixel[0], 128);
        EXPECT_NEAR(pixel[1], 100, 1);
        EXPECT_NEAR(pixel[2], 50, 1);
        EXPECT_NEAR(pixel[3], 25, 1);
    }
    EXPECT_EQ(bitmap->context->makeImage()->qImage().pixelColor(0, 0).alpha(), 128);
}

// A photo of the given size whose top-left quarter is red, top-right green, bottom-left blue and
// bottom-right white, as a camera stored it, with the orientation flag that turns it upright.
std::shared_ptr<UIImage> quarters(int width, int height, UIImageOrientation orientation) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    const QColor colors[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::white}};
    // Integer division picks the quarter: with a height of 48, row 23 gives 46 / 48 = 0 and row 24
    // gives 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.setPixelColor(x, y, colors[y * 2 / height][x * 2 / width]);
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()), 1, orientation);
}

// Takes the place as fractions of the bitmap's sides, so that pictures of different sizes can be
// compared. The fractions must stay below 1, or the pixel lies outside; 0.25 and 0.75 are the
// middles of the quarters, far from edges that scaling blends.
QColor probe(const UIImage& image, float fx, float fy) {
    const QImage& pixels = image.CGImageRef()->qImage();
    return pixels.pixelColor(int(fx * float(pixels.width())), int(fy * float(pixels.height())));
}

// Upright means the quarters sit where the platform's own upright drawing puts them.
TEST(ImageExtraction, EveryOrientationComesOutUpright) {
    // The values 0 to 7 are the eight orientations. The photo is not square, so a quarter turn
    // shows in the size as well: 64 × 48 halves to 32 × 24, and comes out as 24 × 32 when turned.
    for (int o = 0; o < 8; ++o) {
        const auto photo = quarters(64, 48, UIImageOrientation(o));
        const auto scaled = scaledImageOfSize(*photo, CGSizeMake(32, 32));
        ASSERT_TRUE(scaled) << o;
        const QImage expected = photo->uprightImage();
        EXPECT_EQ(scaled->size(), isQuarterTurn(UIImageOrientation(o)) ? CGSizeMake(24, 32) : CGSizeMake(32, 24)) << o;
        for (float fx : {0.25f, 0.75f})
            for (float fy : {0.25f, 0.75f})
                EXPECT_EQ(probe(*scaled, fx, fy),
                          expected.pixelColor(int(fx * float(expected.width())), int(fy * float(expected.height()))))
                    << "orientation " << o << " at " << fx << "," << fy;
    }
}

// 2000 × 1000 is scaled by 480 / 2000 to 480 × 240, and 300 × 600 by 320 / 600 to 160 × 320. 400 ×
// 300 is within the bounds and stays as it is.
TEST(ImageExtraction, ScaledToFitKeepsTheWiderSideAndNeverEnlarges) {
    struct Case {
        int width, height;
        CGSize bounds, expected;
    } cases[] = {{2000, 1000, {480, 320}, {480, 240}}, {400, 300, {480, 320}, {400, 300}}, {300, 600, {480, 320}, {160, 320}}};
    for (const Case& c : cases) {
        const auto scaled = scaledImageOfSize(*quarters(c.width, c.height, UIImageOrientation::Up), c.bounds);
        EXPECT_EQ(scaled->size(), c.expected) << c.width << "x" << c.height;
        // The photo is made with scale 1; the result takes the screen's scale instead.
        EXPECT_EQ(scaled->scale(), mainScreenScale());
    }
}

// A portrait camera photo stored sideways: the canvas is as wide as the bitmap's scaled height.
TEST(ImageExtraction, ARightTurnedCameraPhotoStandsUp) {
    const auto photo = quarters(3264, 2448, UIImageOrientation::Right);
    const auto scaled = scaledImageOfSize(*photo, CGSizeMake(480, 320));
    // The stored width of 3264 goes to 480 and the height to 2448 × 480 / 3264 = 360, then the
    // turn exchanges them. The bound of 320 limits neither side here.
    EXPECT_EQ(scaled->size(), CGSizeMake(360, 480));
    // Turned a quarter clockwise: the stored top-left (red) is now top-right.
    EXPECT_EQ(probe(*scaled, 0.75f, 0.25f), QColor(Qt::red));
    // The stored bottom-left goes to the top-left and the stored top-right to the bottom-right.
    // Red alone would not tell a clockwise turn from a mirroring.
    EXPECT_EQ(probe(*scaled, 0.25f, 0.25f), QColor(Qt::blue));
    EXPECT_EQ(probe(*scaled, 0.75f, 0.75f), QColor(Qt::green));
}

TEST(ImageExtraction, AnUnknownOrientationRaises) {
    try {
        // 8 is one past the last orientation.
        scaledImageOfSize(*quarters(8, 8, UIImageOrientation(8)), CGSizeMake(4, 4));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason(), "Invalid image orientation");
    }
}

// Reduction for extraction reads the photo upright too: a sideways photo is not squeezed.
TEST(ImageExtraction, ReductionTurnsTheQuarterTurnsUpright) {
    // The longer side is limited as for an upright picture, 400 × 300 to 100 × 75, and the turn
    // makes it 75 × 100.
    const auto reduced = scaledImageWithSize(*quarters(400, 300, UIImageOrientation::Right), 100);
    EXPECT_EQ(reduced->size(), CGSizeMake(75, 100));
    EXPECT_EQ(probe(*reduced, 0.75f, 0.25f), QColor(Qt::red));
}

TEST(ImageExtraction, AOnePixelContextHoldsAlphaRedGreenBlue) {
    auto bitmap = copyARGBBitmapContextOfSize(CGSizeMake(1.9f, 1.2f));  // truncated to 1 × 1
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->context->width(), 1u);
    EXPECT_EQ(bitmap->context->height(), 1u);
    // The colour is opaque, so premultiplying leaves 10, 20 and 30 unchanged and the bytes can be
    // compared exactly.
    bitmap->context->drawImage(CGRectMake(0, 0, 1, 1), *flatImage(1, 1, QColor(10, 20, 30))->CGImageRef());
    const uint8_t* p = bitmap->data();
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{255, 10, 20, 30}));
}

// Sizes from callers' arithmetic: none with the message instead of a wild allocation.
TEST(ImageExtraction, ContextsOfImpossibleSizesAreRefusedWithTheirMessage) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 is truncated to no width at all. 70000 × 70000 has sides that fit an int, but its 4.9
    // billion pixels pass 32 bits.
    const CGSize sizes[] = {{-4, 10}, {10, -1}, {0, 10}, {10, 0}, {0.5f, 3}, {nan, 4}, {4, inf}, {-inf, 4},
                            {3e9f, 3e9f}, {1e20f, 1}, {70000, 70000}};
    for (const CGSize& size : sizes) {
        // Each size has its own capture, ended below by reading it, so the message must be printed
        // exactly once for each refusal.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(copyARGBBitmapContextOfSize(size)) << size.width << "x" << size.height;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory not allocated!") << size.width << "x" << size.height;
    }
}

// The limit is shared by the whole process, so it is put back at the end. The checks between are
// EXPECT, since a failed ASSERT would leave the test early and keep the small limit for later
// tests.
TEST(ImageExtraction, TheByteLimitRefusesLargerBitmapsAndReductionReportsIt) {
    const size_t old = ARGBBitmapByteLimit();
    // 30,000 bytes, a limit that may be reached but not passed: 100 × 75 fits exactly, and one
    // more row makes 30,400.
    setARGBBitmapByteLimit(4 * 100 * 75);
    EXPECT_TRUE(copyARGBBitmapContextOfSize(CGSizeMake(100, 75)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(copyARGBBitmapContextOfSize(CGSizeMake(100, 76)));
    int reads = 0;
    EXPECT_TRUE(readReducedARGBPixels(*flatImage(320, 240, Qt::red), 100, [&](const uint8_t*, unsigned w, unsigned h) {
        ++reads;
        EXPECT_EQ(w, 100u);
        EXPECT_EQ(h, 75u);
    }));
    // 300 × 300 reduces to 100 × 100, which takes 40,000 bytes: the result is false and the reader
    // is not called, so the count stays at the 1 of the picture before, reduced to exactly 100 ×
    // 75.
    EXPECT_FALSE(readReducedARGBPixels(*flatImage(300, 300, Qt::red), 100, [&](const uint8_t*, unsigned, unsigned) { ++reads; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reads, 1);
    setARGBBitmapByteLimit(old);
}

}  // namespace
}  // namespace mv

/*
 * Paints small two-colour pictures in memory, runs the resizing, rotating and base64 functions on
 * them, and checks the size, scale, pixels or text that come back. Pictures are painted by halves,
 * wrapped with an orientation and scale by imageOf, and read back through pixel, which samples the
 * underlying bitmap and so takes pixel coordinates rather than points. The tests share no state,
 * so they can run in any order.
 */
#include "shell/UIImageResizing.h"
#include "platform/graphics/ImageExtraction.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/Context.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace mv {
namespace {

// A picture whose left half is red and right half blue, with a green top-left pixel.
QImage halves(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, x < w / 2 ? 0xFFFF0000 : 0xFF0000FF);
    // Without this one odd pixel the picture would look the same after a top-to-bottom mirroring,
    // and a half turn could not be told from a sideways mirroring.
    image.setPixel(0, 0, 0xFF00FF00);
    return image;
}

std::shared_ptr<UIImage> imageOf(QImage pixels, UIImageOrientation o = UIImageOrientation::Up, float scale = 1) {
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()), scale, o);
}

QColor pixel(const UIImage& image, int x, int y) { return QColor::fromRgba(image.CGImageRef()->qImage().pixel(x, y)); }

TEST(ImageResizing, FittedSquareShowsTheLeftOfAWideImage) {
    auto square = fittedSquareImageOfLength(*imageOf(halves(400, 200)), 100);
    EXPECT_EQ(square->size(), CGSizeMake(100, 100));
    // Length 100 at scale 2 means a bitmap of 200 x 200 pixels, so x 190 below is close to the
    // right edge. It is still red because the square is cut from the left; a centred cut would
    // have turned blue there.
    EXPECT_EQ(square->scale(), 2);
    EXPECT_EQ(pixel(*square, 10, 100), QColor(Qt::red));
    EXPECT_EQ(pixel(*square, 190, 100), QColor(Qt::red));
}

TEST(ImageResizing, ScaledImageNeverGrows) {
    auto same = scaledImageWithMaxLength(*imageOf(halves(400, 200)), 1000);
    EXPECT_EQ(same->size(), CGSizeMake(400, 200));
    // The longer side sets the factor: 400 must become 200, so 200 becomes 100.
    auto half = scaledImageWithMaxLength(*imageOf(halves(400, 200)), 200);
    EXPECT_EQ(half->size(), CGSizeMake(200, 100));
    EXPECT_EQ(pixel(*half, 10, 100), QColor(Qt::red));  // still upright: red on the left
}

// Every orientation comes out upright: the same pixels as the platform's upright drawing.
TEST(ImageResizing, ScaleAndRotateTurnsEveryOrientationUpright) {
    QImage raw = halves(8, 4);
    for (int o = 0; o < 8; ++o) {
        auto image = imageOf(raw, UIImageOrientation(o));
        // The limit equals the longer side of the 8 x 4 picture, so nothing is scaled and the
        // pixels can be compared one to one.
        auto upright = scaleAndRotateWithResolution(*image, 8);
        QImage expected = image->uprightImage();
        QImage got = upright->CGImageRef()->qImage().convertToFormat(QImage::Format_ARGB32);
        // Must stop the test on a mismatch, since the loops below index expected with the bounds
        // of got.
        ASSERT_EQ(got.size(), expected.size()) << "orientation " << o;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                ASSERT_TRUE(test::near(QColor::fromRgba(got.pixel(x, y)), QColor::fromRgba(expected.pixel(x, y))))
                    << "orientation " << o << " at " << x << "," << y;
    }
    EXPECT_THROW(scaleAndRotateWithResolution(*imageOf(raw, UIImageOrientation(9)), 8), Exception);
}

TEST(ImageResizing, RotatingToAQuarterTurnExchangesTheSides) {
    auto turned = imageByRotatingToOrientation(*imageOf(halves(8, 4)), UIImageOrientation::Right);
    EXPECT_EQ(turned->size(), CGSizeMake(4, 8));
    auto flipped = imageByRotatingToOrientation(*imageOf(halves(8, 4)), UIImageOrientation::Down);
    EXPECT_EQ(flipped->size(), CGSizeMake(8, 4));
}

TEST(ImageResizing, Base64LinesBreakAfterTheGroupThatReachesTheLength) {
    auto image = imageOf(halves(16, 16));
    std::string plain = base64EncodedWithLineLength(*image, 0);
    EXPECT_EQ(plain.find('\n'), std::string::npos);
    std::vector<uint8_t> data = base64EncodedData(*image);
    EXPECT_EQ(std::string(data.begin(), data.end()), plain);
    // Base64 text comes in groups of four characters. A length of 8 is reached exactly after two
    // groups; 6 is passed inside the second group, which is still completed, so both give lines of
    // 8.
    for (unsigned n : {8u, 6u}) {
        std::istringstream lines(base64EncodedWithLineLength(*image, n));
        std::string line, joined;
        std::vector<size_t> lengths;
        while (std::getline(lines, line)) {
            lengths.push_back(line.size());
            joined += line;
        }
        EXPECT_EQ(joined, plain);
        // The last line holds the remainder and may be shorter, so it is left out. Writing i + 1
        // on the left also keeps the unsigned bound from wrapping when there are no lines.
        for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 8u) << "n " << n;
    }
}

}  // namespace
}  // namespace mv

// A picture stored turned or mirrored is drawn upright.
#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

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

}  // namespace
}  // namespace mv

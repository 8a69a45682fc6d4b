#include "platform/graphics/ImageExtraction.h"

#include "platform/graphics/Context.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace mv {

namespace {

double pointWidth(const UIImage& image) {
    return double(image.CGImageRef()->width()) / image.scale();
}

double pointHeight(const UIImage& image) {
    return double(image.CGImageRef()->height()) / image.scale();
}

std::shared_ptr<UIImage> imageOf(QImage pixels, double scale) {
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()), float(scale));
}

}  // namespace

std::optional<ARGBBitmap> copyARGBBitmapContext(const UIImage& image) {
    const size_t width = image.CGImageRef()->width(), height = image.CGImageRef()->height();
    const size_t bytesPerRow = 4 * width;
    if (width == 0 || height == 0 || height > std::numeric_limits<size_t>::max() / bytesPerRow) {
        std::fprintf(stderr, "Memory not allocated!");
        return std::nullopt;
    }
    ARGBBitmap bitmap;
    bitmap.buffer.reset(new (std::nothrow) uint8_t[bytesPerRow * height]());
    if (!bitmap.buffer) {
        std::fprintf(stderr, "Memory not allocated!");
        return std::nullopt;
    }
    bitmap.context = CGBitmapContext::create(bitmap.buffer.get(), width, height, 8, bytesPerRow,
                                             CGColorSpace::deviceRGB(), CGImageAlphaInfo::PremultipliedFirst);
    if (!bitmap.context) {
        std::fprintf(stderr, "Context not created!");
        return std::nullopt;
    }
    return bitmap;
}

std::shared_ptr<UIImage> scaledImageWithSize(const UIImage& image, double length) {
    const double width = pointWidth(image), height = pointHeight(image);
    const double factor = std::max({width / length, height / length, 1.0});
    const int newWidth = int(std::ceil(width / factor)), newHeight = int(std::ceil(height / factor));
    QImage pixels(newWidth, newHeight, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return nullptr;
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, newWidth + 4, newHeight + 4), image.CGImageRef()->qImage());
    painter.end();
    return imageOf(std::move(pixels), 1.0);
}

std::shared_ptr<UIImage> fittedSquareImageOfLength(const UIImage& image, double length) {
    const CGSize size = image.size();
    const float side = float(length), shorter = std::min(size.width, size.height);
    const float factor = shorter > 0 ? side / shorter : 0;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, 0);
    image.drawInRect(CGRectMake(0, 0, size.width * factor, size.height * factor));
    auto square = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return square;
}

}  // namespace mv

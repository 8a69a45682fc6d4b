/*
 * Reduces pictures, turns them upright by their orientation flag and hands out their pixels as
 * ARGB bytes. scaledImageOfSize settles a canvas and a ratio, then leaves the drawing to
 * drawUprightInCanvas, which places the bitmap through imageOrientationTransform.
 * scaledImageWithSize paints with Qt directly instead, and readReducedARGBPixels feeds its result
 * into a bitmap from copyARGBBitmapContext. The byte limit is the only state kept here; the canvas
 * functions also push an image context and must pop it again.
 */
#include "platform/graphics/ImageExtraction.h"

#include "platform/foundation/Exception.h"
#include "platform/graphics/Context.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>

namespace mv {

namespace {

// Atomic, so it can be set while another thread makes a bitmap. It bounds each bitmap by itself,
// not their sum.
std::atomic<size_t> bitmapByteLimit{size_t(1) << 30};

// The pixel size of the image as it is shown: the bitmap's, sides exchanged for a quarter turn.
CGSize uprightPixelSize(const UIImage& image) {
    const float w = float(image.CGImageRef()->width()), h = float(image.CGImageRef()->height());
    return isQuarterTurn(image.imageOrientation()) ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

std::optional<ARGBBitmap> notAllocated() {
    std::fprintf(stderr, "Memory not allocated!");
    return std::nullopt;
}

}  // namespace

void setARGBBitmapByteLimit(size_t bytes) { bitmapByteLimit = bytes; }
size_t ARGBBitmapByteLimit() { return bitmapByteLimit; }

std::optional<ARGBBitmap> copyARGBBitmapContextOfSize(CGSize size) {
    // Sizes come from callers' arithmetic: anything that is not a real, positive pixel count, or
    // whose bytes overflow or pass the limit, is refused before any allocation.
    const double w = std::trunc(double(size.width)), h = std::trunc(double(size.height));
    // The sizes are truncated first, so 0.9 counts as 0 and is refused; NaN fails the finite test.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return notAllocated();
    const double limit = double(ARGBBitmapByteLimit());
    // Worked out in double, where the product cannot wrap as size_t could. At 1 GiB, 16384 × 16384
    // × 4 is exactly the limit and passes; one more column is refused.
    if (w * 4 > limit || w * 4 * h > limit) return notAllocated();
    const size_t width = size_t(w), height = size_t(h), bytesPerRow = 4 * width;
    ARGBBitmap bitmap;
    // The trailing parentheses zero the bytes, so the bitmap starts transparent; nothrow turns a
    // failed allocation into the null tested next.
    bitmap.buffer.reset(new (std::nothrow) uint8_t[bytesPerRow * height]());
    if (!bitmap.buffer) return notAllocated();
    // The context draws into the buffer through a plain pointer. Moving the bitmap out keeps that
    // pointer good, as the heap block itself stays where it is.
    bitmap.context = CGBitmapContext::create(bitmap.buffer.get(), width, height, 8, bytesPerRow,
                                             CGColorSpace::deviceRGB(), CGImageAlphaInfo::PremultipliedFirst);
    if (!bitmap.context) {
        std::fprintf(stderr, "Context not created!");
        return std::nullopt;
    }
    return bitmap;
}

std::optional<ARGBBitmap> copyARGBBitmapContext(const UIImage& image) {
    return copyARGBBitmapContextOfSize(
        CGSizeMake(float(image.CGImageRef()->width()), float(image.CGImageRef()->height())));
}

// Each entry acts on the bitmap drawn bottom-up in y-up units; drawUprightInCanvas sets up the
// canvas it lands on. The two mirrored quarter turns are transpose (left) and transverse
// (right), drawn on the quarter turns' canvas like the plain ones.
CGAffineTransform imageOrientationTransform(UIImageOrientation orientation, float w, float h) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (orientation) {
    case UIImageOrientation::Up: return CGAffineTransformIdentity;
    case UIImageOrientation::Down: return CGAffineTransformRotate(CGAffineTransformMakeTranslation(w, h), pi);
    case UIImageOrientation::Left: return CGAffineTransformRotate(CGAffineTransformMakeTranslation(0, w), 3 * pi / 2);
    case UIImageOrientation::Right: return CGAffineTransformRotate(CGAffineTransformMakeTranslation(h, 0), pi / 2);
    case UIImageOrientation::UpMirrored: return CGAffineTransformScale(CGAffineTransformMakeTranslation(w, 0), -1, 1);
    case UIImageOrientation::DownMirrored: return CGAffineTransformScale(CGAffineTransformMakeTranslation(0, h), 1, -1);
    case UIImageOrientation::LeftMirrored: return CGAffineTransformRotate(CGAffineTransformMakeScale(-1, 1), pi / 2);
    case UIImageOrientation::RightMirrored:
        return CGAffineTransformRotate(CGAffineTransformScale(CGAffineTransformMakeTranslation(h, w), -1, 1), 3 * pi / 2);
    }
    // Reached only by a value cast from outside the eight.
    throw Exception("NSInternalInconsistencyException", "Invalid image orientation");
}

std::shared_ptr<UIImage> drawUprightInCanvas(const UIImage& image, CGSize uprightBounds, float ratio, float scale) {
    const CGImage& pixels = *image.CGImageRef();
    const float w = float(pixels.width()), h = float(pixels.height());
    const UIImageOrientation o = image.imageOrientation();
    // Taken before the context is pushed, so an invalid orientation throws without leaving a
    // context behind.
    const CGAffineTransform transform = imageOrientationTransform(o, w, h);
    UIGraphicsBeginImageContextWithOptions(uprightBounds, false, scale);
    CGContext& context = *UIGraphicsGetCurrentContext();
    // The canvas is y-down and the transforms y-up, so one axis is flipped. For Right, bitmap
    // point (x, y) becomes (h - y, x) by the table, (-y, x) by the shift and (ratio × y, ratio ×
    // x) by the scale: the bitmap's top left corner (0, h) lands at the canvas's top right.
    if (isQuarterTurn(o)) {
        context.scaleCTM(-ratio, ratio);
        context.translateCTM(-h, 0);
    } else {
        context.scaleCTM(ratio, -ratio);
        context.translateCTM(0, -h);
    }
    context.concatCTM(transform);
    context.drawImageBottomUp(CGRectMake(0, 0, w, h), pixels);
    // The image has to be taken before the context is popped.
    auto upright = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return upright;
}

std::shared_ptr<UIImage> scaledImageOfSize(const UIImage& image, CGSize bounds, float scale) {
    const float w = float(image.CGImageRef()->width()), h = float(image.CGImageRef()->height());
    if (bounds.width < w || bounds.height < h) {
        const float aspect = w / h;
        // A 4000 × 3000 bitmap in 1000 × 1000 has an aspect of 1.33, so the width stays 1000 and
        // the height becomes 750.
        if (aspect > 1) bounds.height = bounds.width / aspect;
        else bounds.width = bounds.height * aspect;
    } else {
        bounds = CGSizeMake(w, h);
    }
    // Taken before the exchange below, while the bounds still follow the bitmap's own axes: 1000 /
    // 4000 gives 0.25, and a quarter turn then gets a 750 × 1000 canvas.
    const float ratio = bounds.width / w;
    if (isQuarterTurn(image.imageOrientation())) std::swap(bounds.width, bounds.height);
    return drawUprightInCanvas(image, bounds, ratio, scale);
}

std::shared_ptr<UIImage> scaledImageWithSize(const UIImage& image, double length) {
    // In single precision, as the canvas sizes the callers rely on (101 × 50 gives 100 × 50).
    const CGSize size = uprightPixelSize(image);
    const float m = float(length);
    // The floor of 1 keeps small images at their size. Rounding up below keeps a thin side alive:
    // 1000 × 3 at length 100 has factor 10 and gives 100 × 1. A length of 0 makes both sides 0,
    // hence a null QImage.
    const float factor = std::max({size.width / m, size.height / m, 1.0f});
    const int newWidth = int(std::ceil(size.width / factor)), newHeight = int(std::ceil(size.height / factor));
    QImage pixels(newWidth, newHeight, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) return nullptr;
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched 4 pixels past the right and bottom edges, so the canvas is covered to its edges.
    painter.drawImage(QRectF(0, 0, newWidth + 4, newHeight + 4), image.uprightImage());
    // The painter must let go of the pixels before they are moved away.
    painter.end();
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()), 1.0f);
}

std::shared_ptr<UIImage> fittedSquareImageOfLength(const UIImage& image, double length) {
    const CGSize size = image.size();
    const float side = float(length), shorter = std::min(size.width, size.height);
    // 400 × 300 points at length 150 has factor 0.5 and is drawn 200 × 150, losing 50 points at
    // the right. An empty image takes 0 instead of dividing by zero.
    const float factor = shorter > 0 ? side / shorter : 0;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, 0);
    image.drawInRect(CGRectMake(0, 0, size.width * factor, size.height * factor));
    auto square = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return square;
}

bool readReducedARGBPixels(const UIImage& image, double length,
                           const std::function<void(const uint8_t* data, unsigned width, unsigned height)>& read) {
    const auto reduced = scaledImageWithSize(image, length);
    auto bitmap = reduced ? copyARGBBitmapContext(*reduced) : std::nullopt;
    if (!bitmap) return false;
    // The reduced image is upright at scale 1, so its points are its pixels and match the bitmap's
    // sides.
    const CGSize size = reduced->size();
    const float width = std::trunc(size.width), height = std::trunc(size.height);
    bitmap->context->drawImage(CGRectMake(0, 0, width, height), *reduced->CGImageRef());
    // The bytes are freed on return, so `read` must copy what it wants to keep.
    read(bitmap->data(), unsigned(width), unsigned(height));
    return true;
}

}  // namespace mv

#include "platform/graphics/BitmapContext.h"

#include "platform/graphics/Context.h"

#include <QPainter>

#include <limits>

namespace mv {

std::unique_ptr<CGBitmapContext> CGBitmapContext::create(void* data, size_t width, size_t height,
                                                         size_t bitsPerComponent, size_t bytesPerRow,
                                                         std::shared_ptr<const CGColorSpace> space,
                                                         CGImageAlphaInfo alphaInfo) {
    if (data == nullptr || !space || space->model() != CGColorSpace::Model::RGB || bitsPerComponent != 8) return nullptr;
    constexpr size_t maxSide = size_t(std::numeric_limits<int>::max());
    // Testing width first keeps 4 * width within an int. Rows may be padded: a width of 10 needs
    // at least 40 bytes a row, and more is accepted.
    if (width == 0 || height == 0 || width > maxSide / 4 || height > maxSide || bytesPerRow < 4 * width ||
        bytesPerRow > maxSide)
        return nullptr;
    if (alphaInfo == CGImageAlphaInfo::PremultipliedFirst) {
        QImage pixels(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        if (pixels.isNull()) return nullptr;
        auto* bytes = static_cast<uint8_t*>(data);
        for (int y = 0; y < int(height); ++y) {
            const uint8_t* in = bytes + size_t(y) * bytesPerRow;
            auto* out = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            // The buffer's present contents are loaded, so that drawing blends over them and the
            // later write-back keeps pixels that were not drawn on. qRgba takes red, green, blue
            // and then alpha, hence the shifted indices.
            for (size_t x = 0; x < width; ++x, in += 4) out[x] = qRgba(in[1], in[2], in[3], in[0]);
        }
        return std::unique_ptr<CGBitmapContext>(
            new CGBitmapContext(std::move(pixels), std::move(space), bytes, bytesPerRow));
    }
    QImage::Format format;
    switch (alphaInfo) {
    case CGImageAlphaInfo::NoneSkipLast: format = QImage::Format_RGBX8888; break;
    case CGImageAlphaInfo::PremultipliedLast: format = QImage::Format_RGBA8888_Premultiplied; break;
    default: return nullptr;
    }
    // This constructor wraps the memory without copying, so drawing goes straight to the caller's
    // bytes and needs no write-back.
    QImage pixels(static_cast<uchar*>(data), int(width), int(height), qsizetype(bytesPerRow), format);
    if (pixels.isNull()) return nullptr;
    return std::unique_ptr<CGBitmapContext>(new CGBitmapContext(std::move(pixels), std::move(space)));
}

std::unique_ptr<CGBitmapContext> CGBitmapContext::createWithSize(size_t width, size_t height,
                                                                 std::shared_ptr<const CGColorSpace> space,
                                                                 CGImageAlphaInfo alphaInfo) {
    constexpr size_t maxSide = size_t(std::numeric_limits<int>::max());
    // Dividing instead of multiplying avoids overflow, and the zero test before it keeps the
    // divisor valid. A width of 1000 allows a height of up to 536870.
    if (width == 0 || height == 0 || width > maxSide / 4 || height > maxSide / (4 * width)) return nullptr;
    std::vector<uint8_t> pixels(4 * width * height, 0);
    // Qt reads the unused byte as alpha: it must be 255 for the pixels to count as opaque.
    if (alphaInfo == CGImageAlphaInfo::NoneSkipLast)
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    auto context = create(pixels.data(), width, height, 8, 4 * width, std::move(space), alphaInfo);
    // The vector's buffer keeps its address when the vector moves into the context.
    if (context) context->ownPixels_ = std::move(pixels);
    return context;
}

void CGBitmapContext::drawImage(CGRect rect, const CGImage& image) {
    QPainter painter(&pixels_);
    // Source replaces the covered pixels, alpha included, where SourceOver blends the image over
    // them.
    painter.setCompositionMode(blendMode_ == CGBlendMode::Copy ? QPainter::CompositionMode_Source
                                                               : QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation_ != CGInterpolationQuality::None);
    // Converts the rectangle's bottom edge to a top edge: in a bitmap 100 high, y = 10 with height
    // 20 starts at row 70.
    const QRectF target(rect.origin.x, float(pixels_.height()) - rect.origin.y - rect.size.height, rect.size.width,
                        rect.size.height);
    painter.drawImage(target, image.qImage());
    painter.end();
    if (alphaFirstBytes_) copyToAlphaFirstBytes();
}

void CGBitmapContext::draw(const std::function<void(CGContext&)>& drawing) {
    {
        // The painter lives in an inner block, so it has finished with the pixels before they are
        // copied back.
        QPainter painter(&pixels_);
        // Together with the scale this maps y to height - y: in a bitmap 100 high, y = 10 lands at
        // 90 from the top.
        painter.translate(0, pixels_.height());
        painter.scale(1, -1);
        CGContext context(painter, CGRectMake(0, 0, float(pixels_.width()), float(pixels_.height())));
        if (interpolation_ == CGInterpolationQuality::None) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        drawing(context);
    }
    if (alphaFirstBytes_) copyToAlphaFirstBytes();
}

void CGBitmapContext::copyToAlphaFirstBytes() {
    for (int y = 0; y < pixels_.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(pixels_.constScanLine(y));
        // The target steps by its own row length, so padding bytes at the end of a row stay as
        // they were.
        uint8_t* out = alphaFirstBytes_ + size_t(y) * alphaFirstRowBytes_;
        for (int x = 0; x < pixels_.width(); ++x, out += 4) {
            out[0] = uint8_t(qAlpha(in[x]));
            out[1] = uint8_t(qRed(in[x]));
            out[2] = uint8_t(qGreen(in[x]));
            out[3] = uint8_t(qBlue(in[x]));
        }
    }
}

std::shared_ptr<const CGImage> CGBitmapContext::makeImage() const {
    // A plain QImage copy could still share the wrapped buffer, and later drawing or the buffer's
    // release would affect the image. copy() gives it pixels of its own.
    return CGImage::create(pixels_.copy(), space_);
}

}  // namespace mv

#include "platform/graphics/BitmapContext.h"

#include <QPainter>

#include <limits>

namespace mv {

std::unique_ptr<CGBitmapContext> CGBitmapContext::create(void* data, size_t width, size_t height,
                                                         size_t bitsPerComponent, size_t bytesPerRow,
                                                         std::shared_ptr<const CGColorSpace> space,
                                                         CGImageAlphaInfo alphaInfo) {
    if (data == nullptr || !space || space->model() != CGColorSpace::Model::RGB || bitsPerComponent != 8) return nullptr;
    constexpr size_t maxSide = size_t(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > maxSide / 4 || height > maxSide || bytesPerRow < 4 * width ||
        bytesPerRow > maxSide)
        return nullptr;
    QImage::Format format;
    switch (alphaInfo) {
    case CGImageAlphaInfo::NoneSkipLast: format = QImage::Format_RGBX8888; break;
    case CGImageAlphaInfo::PremultipliedLast: format = QImage::Format_RGBA8888_Premultiplied; break;
    default: return nullptr;
    }
    QImage pixels(static_cast<uchar*>(data), int(width), int(height), qsizetype(bytesPerRow), format);
    if (pixels.isNull()) return nullptr;
    return std::unique_ptr<CGBitmapContext>(new CGBitmapContext(std::move(pixels), std::move(space)));
}

void CGBitmapContext::drawImage(CGRect rect, const CGImage& image) {
    QPainter painter(&pixels_);
    painter.setCompositionMode(blendMode_ == CGBlendMode::Copy ? QPainter::CompositionMode_Source
                                                               : QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(rect.origin.x, float(pixels_.height()) - rect.origin.y - rect.size.height, rect.size.width,
                        rect.size.height);
    painter.drawImage(target, image.qImage());
}

std::shared_ptr<const CGImage> CGBitmapContext::makeImage() const {
    return CGImage::create(pixels_.copy(), space_);
}

}  // namespace mv

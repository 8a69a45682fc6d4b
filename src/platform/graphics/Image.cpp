#include "platform/graphics/Image.h"

namespace mv {

std::shared_ptr<const CGImage> CGImage::create(QImage pixels, std::shared_ptr<const CGColorSpace> space) {
    if (pixels.isNull() || !space) return nullptr;
    return std::shared_ptr<const CGImage>(new CGImage(std::move(pixels), std::move(space)));
}

}  // namespace mv

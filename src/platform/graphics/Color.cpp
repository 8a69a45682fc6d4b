/*
 * Makes colours as immutable shared objects and turns them into Qt brushes. A pattern also stores
 * its mean colour as ordinary components, so code that can only use a plain colour still gets one.
 */
#include "platform/graphics/Color.h"

namespace mv {

std::shared_ptr<const CGColor> CGColor::create(std::shared_ptr<const CGColorSpace> space, const float* components) {
    if (!space || components == nullptr) return nullptr;
    // The count is taken before the space is moved away; the one more is alpha.
    const size_t n = space->numberOfComponents() + 1;
    return std::shared_ptr<const CGColor>(new CGColor(std::move(space), std::vector<float>(components, components + n)));
}

std::shared_ptr<const CGColor> CGColor::rgb(float red, float green, float blue, float alpha) {
    const float c[4] = {red, green, blue, alpha};
    return create(CGColorSpace::deviceRGB(), c);
}

std::shared_ptr<const CGColor> CGColor::pattern(QImage image, float scale) {
    if (image.isNull()) return nullptr;
    // Smooth scaling to a single pixel averages the whole image.
    QColor mean = QColor::fromRgba(image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
    std::vector<float> c{float(mean.redF()), float(mean.greenF()), float(mean.blueF()), 1.0f};
    auto color = std::shared_ptr<CGColor>(new CGColor(CGColorSpace::deviceRGB(), std::move(c)));
    color->pattern_ = std::move(image);
    color->patternScale_ = scale > 0 ? scale : 1;
    return color;
}

QBrush CGColor::qBrush() const {
    if (pattern_.isNull()) return QBrush(qColor());
    QBrush brush(pattern_);
    // At 2 pixels per point the brush shrinks by half, so a tile 100 pixels wide covers 50 points.
    brush.setTransform(QTransform::fromScale(1 / patternScale_, 1 / patternScale_));
    return brush;
}

bool CGColor::isEqual(const CGColor& other) const {
    if (components_ != other.components_ || pattern_ != other.pattern_) return false;
    if (space_ == other.space_) return true;
    // Two ICC spaces match only as the same object; their profiles are not compared.
    return !space_->isICCBased() && !other.space_->isICCBased() && space_->model() == other.space_->model();
}

}  // namespace mv

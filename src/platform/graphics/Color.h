#pragma once
// A colour of the drawing layer: components in a colour space followed by alpha.
#include "platform/graphics/ColorSpace.h"

#include <QBrush>
#include <QColor>
#include <QImage>

#include <memory>
#include <vector>

namespace mv {

class CGColor {
public:
    // `components` holds the space's components followed by alpha. Null without a space.
    static std::shared_ptr<const CGColor> create(std::shared_ptr<const CGColorSpace> space, const float* components);
    // A colour in the device RGB space.
    static std::shared_ptr<const CGColor> rgb(float red, float green, float blue, float alpha);
    // A colour that paints the image tiled from the origin, `scale` pixels per point. Its plain
    // colour (qColor) is the image's mean colour.
    static std::shared_ptr<const CGColor> pattern(QImage image, float scale);

    const std::shared_ptr<const CGColorSpace>& colorSpace() const { return space_; }
    // Components including alpha.
    size_t numberOfComponents() const { return components_.size(); }
    const std::vector<float>& components() const { return components_; }
    float alpha() const { return components_.back(); }

    // The colour as Qt draws it (sRGB).
    QColor qColor() const { return space_->displayColor(components_.data(), alpha()); }
    // The brush that paints it: the plain colour or the pattern.
    QBrush qBrush() const;
    bool isPattern() const { return !pattern_.isNull(); }
    // Same space (by identity or by model for device spaces), components and pattern.
    bool isEqual(const CGColor& other) const;

private:
    CGColor(std::shared_ptr<const CGColorSpace> space, std::vector<float> components)
        : space_(std::move(space)), components_(std::move(components)) {}

    std::shared_ptr<const CGColorSpace> space_;
    std::vector<float> components_;
    QImage pattern_;
    float patternScale_ = 1;
};

}  // namespace mv

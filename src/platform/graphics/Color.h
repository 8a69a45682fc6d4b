#pragma once
// A colour of the drawing layer: components in a colour space followed by alpha.
#include "platform/graphics/ColorSpace.h"

#include <QColor>

#include <memory>
#include <vector>

namespace mv {

class CGColor {
public:
    // `components` holds the space's components followed by alpha. Null without a space.
    static std::shared_ptr<const CGColor> create(std::shared_ptr<const CGColorSpace> space, const float* components);

    const std::shared_ptr<const CGColorSpace>& colorSpace() const { return space_; }
    // Components including alpha.
    size_t numberOfComponents() const { return components_.size(); }
    const std::vector<float>& components() const { return components_; }
    float alpha() const { return components_.back(); }

    // The colour as Qt draws it (sRGB).
    QColor qColor() const { return space_->displayColor(components_.data(), alpha()); }

private:
    CGColor(std::shared_ptr<const CGColorSpace> space, std::vector<float> components)
        : space_(std::move(space)), components_(std::move(components)) {}

    std::shared_ptr<const CGColorSpace> space_;
    std::vector<float> components_;
};

}  // namespace mv

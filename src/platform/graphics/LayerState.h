#pragma once
// The animatable properties of a layer, as one value: the model a program sets and the
// presentation the renderer draws (the model with the running animations applied). Animations
// name a property by its key path ("position", "transform", "opacity", ...).
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Transform3D.h"

#include <memory>
#include <string_view>
#include <variant>

namespace mv {

using AnimationValue =
    std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CATransform3D, std::shared_ptr<const CGColor>>;

struct LayerState {
    CGRect bounds{};
    CGPoint position{};
    CGPoint anchorPoint{0.5f, 0.5f};
    CATransform3D transform{};
    CATransform3D sublayerTransform{};
    float zPosition = 0;
    float opacity = 1;
    bool hidden = false;
    float cornerRadius = 0;
    float borderWidth = 0;
    std::shared_ptr<const CGColor> borderColor = CGColor::rgb(0, 0, 0, 1);
    std::shared_ptr<const CGColor> backgroundColor;
    std::shared_ptr<const CGColor> shadowColor = CGColor::rgb(0, 0, 0, 1);
    float shadowOpacity = 0;
    CGSize shadowOffset{0, -3};
    float shadowRadius = 3;
    // Not animated: a new path takes effect at once.
    std::shared_ptr<const CGPath> shadowPath;
    std::shared_ptr<const CGImage> contents;
};

// Whether the key path names an animatable property.
bool isAnimatableKeyPath(std::string_view keyPath);
// The property's value (empty for an unknown key path).
AnimationValue layerValue(const LayerState& state, std::string_view keyPath);
// Sets the property when the value is of its type; other values are ignored.
void setLayerValue(LayerState& state, std::string_view keyPath, const AnimationValue& value);
// The value a fraction `f` of the way between two values of one type (`to` for mixed types).
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double f);

}  // namespace mv

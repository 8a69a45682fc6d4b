#pragma once
// A layer filled with an axial gradient, top to bottom unless its points say otherwise.
#include "platform/graphics/Layer.h"

#include <string>
#include <vector>

namespace mv {

class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }
    CAGradientLayer();

    const std::vector<std::shared_ptr<const CGColor>>& colors() const { return colors_; }
    void setColors(std::vector<std::shared_ptr<const CGColor>> colors);
    // Stops from 0 to 1, one per colour; evenly spaced when empty.
    const std::vector<float>& locations() const { return locations_; }
    void setLocations(std::vector<float> locations);
    // In the unit square of the bounds.
    CGPoint startPoint() const { return startPoint_; }
    void setStartPoint(CGPoint p);
    CGPoint endPoint() const { return endPoint_; }
    void setEndPoint(CGPoint p);
    // Only "axial" gradients are drawn.
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }

    bool drawsOwnContent() const override { return true; }
    void drawInContext(CGContext& context) override;

private:
    std::vector<std::shared_ptr<const CGColor>> colors_;
    std::vector<float> locations_;
    CGPoint startPoint_{0.5f, 0.0f};
    CGPoint endPoint_{0.5f, 1.0f};
    std::string type_ = "axial";
};

}  // namespace mv

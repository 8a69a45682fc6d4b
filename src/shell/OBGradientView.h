#pragma once
// A view drawn by a gradient layer (the shell's bars).
#include "platform/graphics/GradientLayer.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace mv {

class OBGradientView : public UIView {
public:
    explicit OBGradientView(CGRect frame = CGRectZero);

    CAGradientLayer& gradientLayer() const { return static_cast<CAGradientLayer&>(*layer()); }
    // Set as user-interface colours, kept by the layer as drawing colours; nothing when the
    // layer has none.
    void setColors(const std::vector<std::shared_ptr<UIColor>>& colors);
    std::optional<std::vector<std::shared_ptr<UIColor>>> colors() const;
    void setLocations(std::vector<float> locations) { gradientLayer().setLocations(std::move(locations)); }
    const std::vector<float>& locations() const { return gradientLayer().locations(); }
    void setStartPoint(CGPoint p) { gradientLayer().setStartPoint(p); }
    CGPoint startPoint() const { return gradientLayer().startPoint(); }
    void setEndPoint(CGPoint p) { gradientLayer().setEndPoint(p); }
    CGPoint endPoint() const { return gradientLayer().endPoint(); }
    void setType(std::string type) { gradientLayer().setType(std::move(type)); }
    const std::string& type() const { return gradientLayer().type(); }
};

// Block animations of a fixed 0.2 s.
void animate(const std::function<void()>& animations);
void animateWithOptions(unsigned options, const std::function<void()>& animations);

}  // namespace mv

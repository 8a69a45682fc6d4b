#pragma once
// The user-interface colour: a thin holder of a drawing-layer colour.
#include "platform/graphics/Color.h"

#include <memory>

namespace mv {

class UIImage;

class UIColor {
public:
    static std::shared_ptr<UIColor> colorWithCGColor(std::shared_ptr<const CGColor> color) {
        if (!color) return nullptr;
        return std::shared_ptr<UIColor>(new UIColor(std::move(color)));
    }
    static std::shared_ptr<UIColor> colorWithRed(float red, float green, float blue, float alpha);
    static std::shared_ptr<UIColor> colorWithWhite(float white, float alpha);
    // Paints the image tiled; nil without an image.
    static std::shared_ptr<UIColor> colorWithPatternImage(const std::shared_ptr<UIImage>& image);

    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> darkGrayColor();   // white 1/3
    static std::shared_ptr<UIColor> lightGrayColor();  // white 2/3
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> grayColor();  // white 1/2
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> yellowColor();
    static std::shared_ptr<UIColor> clearColor();  // black at alpha 0
    // The dark linen behind scrolling content: a plain dark grey-blue here.
    static std::shared_ptr<UIColor> scrollViewTexturedBackgroundColor();

    const std::shared_ptr<const CGColor>& CGColorRef() const { return color_; }
    QColor qColor() const { return color_->qColor(); }
    std::shared_ptr<UIColor> colorWithAlphaComponent(float alpha) const;
    bool isEqual(const UIColor& other) const { return color_->isEqual(*other.color_); }

private:
    explicit UIColor(std::shared_ptr<const CGColor> color) : color_(std::move(color)) {}
    std::shared_ptr<const CGColor> color_;
};

}  // namespace mv

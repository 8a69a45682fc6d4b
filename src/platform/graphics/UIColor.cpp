/*
 * Builds UIColor objects over CGColor values. The named colours go through colorWithRed or
 * colorWithWhite, and those, like the pattern and alpha variants, end in colorWithCGColor, which
 * gives null for a null colour. Each successful call allocates a new UIColor, so two results of
 * redColor() differ as pointers and need isEqual to be compared.
 */
#include "platform/graphics/UIColor.h"

#include "platform/graphics/Image.h"

namespace mv {

std::shared_ptr<UIColor> UIColor::colorWithRed(float red, float green, float blue, float alpha) {
    return colorWithCGColor(CGColor::rgb(red, green, blue, alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(float white, float alpha) {
    // Grey takes two components, white and then alpha: clearColor() passes {0, 0} and blackColor()
    // {0, 1}.
    const float c[2] = {white, alpha};
    return colorWithCGColor(CGColor::create(CGColorSpace::deviceGray(), c));
}

std::shared_ptr<UIColor> UIColor::colorWithPatternImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    return colorWithCGColor(CGColor::pattern(image->CGImageRef()->qImage(), image->scale()));
}

std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhite(1.0f / 3, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhite(2.0f / 3, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhite(0.5f, 1); }
std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::yellowColor() { return colorWithRed(1, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }
std::shared_ptr<UIColor> UIColor::scrollViewTexturedBackgroundColor() {
    return colorWithRed(0.43f, 0.45f, 0.5f, 1);
}

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(float alpha) const {
    std::vector<float> c = color_->components();
    c.back() = alpha;
    if (color_->isPattern()) return colorWithCGColor(color_);
    // Alpha is the last component and c is a copy, so this colour keeps its own alpha: grayColor()
    // asked for 0.25 gives {0.5, 0.25} in the same colour space.
    return colorWithCGColor(CGColor::create(color_->colorSpace(), c.data()));
}

}  // namespace mv

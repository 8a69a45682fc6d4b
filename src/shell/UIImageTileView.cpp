/*
 * Tiles an image over the view by filling the bounds with a pattern colour made from it.
 */
#include "shell/UIImageTileView.h"

#include "platform/graphics/UIColor.h"

namespace mv {

void UIImageTileView::setBackgroundImage(std::shared_ptr<UIImage> image) {
    // Compares pointers, so setting the same image object again does nothing.
    if (image == backgroundImage_) return;
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void UIImageTileView::drawRect(CGRect) {
    if (!backgroundImage_) return;
    CGContext* context = UIGraphicsGetCurrentContext();
    context->setFillColor(UIColor::colorWithPatternImage(backgroundImage_)->CGColorRef().get());
    context->fillRect(bounds());
}

}  // namespace mv

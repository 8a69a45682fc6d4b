#pragma once
// A view that repeats an image over its whole bounds, starting at its origin.
#include "platform/graphics/Image.h"
#include "platform/ui/view/View.h"

#include <memory>

namespace mv {

class UIImageTileView : public UIView {
public:
    using UIView::UIView;

    const std::shared_ptr<UIImage>& backgroundImage() const { return backgroundImage_; }
    // Redraws only when the image changes.
    void setBackgroundImage(std::shared_ptr<UIImage> image);

    // Nothing without an image.
    void drawRect(CGRect rect) override;

private:
    std::shared_ptr<UIImage> backgroundImage_;
};

}  // namespace mv

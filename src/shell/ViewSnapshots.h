#pragma once
// Pictures of a view: its layer tree rendered into a new image of its bounds size.
#include "platform/graphics/Image.h"
#include "platform/ui/view/View.h"

#include <memory>

namespace mv {

// Opaque, at the screen's scale.
std::shared_ptr<UIImage> screenShot(UIView& view);
// Not opaque, at scale 1 (the drag images).
std::shared_ptr<UIImage> imageOfView(UIView& view);

}  // namespace mv

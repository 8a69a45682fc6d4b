/*
 * Renders a view's layer into a temporary image context; the two public functions differ only in
 * opacity and scale.
 */
#include "shell/ViewSnapshots.h"

namespace mv {

namespace {
std::shared_ptr<UIImage> snapshot(UIView& view, bool opaque, float scale) {
    UIGraphicsBeginImageContextWithOptions(view.bounds().size, opaque, scale);
    view.layer()->renderInContext(*UIGraphicsGetCurrentContext());
    // The image has to be taken while the context is still current.
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}
}  // namespace

std::shared_ptr<UIImage> screenShot(UIView& view) { return snapshot(view, true, 0); }
std::shared_ptr<UIImage> imageOfView(UIView& view) { return snapshot(view, false, 1); }

}  // namespace mv

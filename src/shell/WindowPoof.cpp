/*
 * Plays a short one-shot picture sequence in a temporary image view placed on a window, and uses a
 * run-loop timer to take the view away when the sequence ends.
 */
#include "shell/WindowPoof.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/ImageView.h"

namespace mv {

namespace {

// Loaded once and kept for the process.
const std::vector<std::shared_ptr<UIImage>>& poofImages() {
    static const std::vector<std::shared_ptr<UIImage>> images = [] {
        std::vector<std::shared_ptr<UIImage>> list;
        // Pictures that aren't found are skipped, so the list can be shorter than five.
        for (int i = 1; i <= 5; ++i)
            if (auto image = UIImage::imageNamed("poof" + std::to_string(i) + ".png")) list.push_back(image);
        return list;
    }();
    return images;
}

}  // namespace

void runAnimationPoofAtPoint(UIWindow& window, CGPoint point) {
    auto poof = std::make_shared<UIImageView>(CGRectMake(point.x - 16, point.y - 16, 32, 32));
    // Keeps the view's arrival out of an animation block the caller may be in.
    UIView::performWithoutAnimation([&] {
        poof->animationImages = poofImages();
        poof->animationDuration = 0.4;
        poof->animationRepeatCount = 1;
        window.addSubview(poof);
        poof->startAnimating();
    });
    // The block holds the view until it has been removed.
    RunLoop::main().performAfterDelay(poof.get(), "removeFromSuperview", [poof] { poof->removeFromSuperview(); },
                                      poof->animationDuration);
}

}  // namespace mv

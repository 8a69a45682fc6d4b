/*
 * Presents a colour's guide over the window's root controller.
 */
#include "browsing/FullScreenColor.h"

#include "browsing/MVFullScreenLibraryViewController.h"
#include "platform/ui/view/Window.h"

namespace mv {

void showColorFullScreen(const CLColorRef& color, UIView& from) {
    UIWindow* window = from.window();
    const auto& root = window ? window->rootViewController() : nullptr;
    // The colour is checked before it is read below; a view outside a window has no root to
    // present from.
    if (!color || !root) return;
    auto guide = CLLibrary::veltoraFandeckWithIdentifier(color->veltoraFandeckIdentifier);
    std::make_shared<MVFullScreenLibraryViewController>(std::move(guide), color)->presentForViewController(root);
}

}  // namespace mv

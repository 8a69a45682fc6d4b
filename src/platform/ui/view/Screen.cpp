/*
 * Hands out the one screen, made on first use, and its scale.
 */
#include "platform/ui/view/Screen.h"

#include "platform/graphics/Context.h"

namespace mv {

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

float UIScreen::scale() const { return mainScreenScale(); }

}  // namespace mv

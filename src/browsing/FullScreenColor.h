#pragma once
// Opening a guide colour full screen from any screen that shows it: the full-screen pages of the
// colour's guide, flipped in over the root controller of the view's window.
#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "platform/ui/view/View.h"

namespace mv {

void showColorFullScreen(const CLColorRef& color, UIView& from);

}  // namespace mv

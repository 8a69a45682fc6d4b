#pragma once
// The puff of smoke a window plays where something vanishes.
#include "platform/ui/view/Window.h"

namespace mv {

// A 32 x 32 image view centred at the point plays "poof1.png" to "poof5.png" once over 0.4 s
// and then removes itself.
void runAnimationPoofAtPoint(UIWindow& window, CGPoint point);

}  // namespace mv

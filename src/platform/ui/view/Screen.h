#pragma once
// The one screen: 320 x 480 points at two pixels per point, with a 20-point status bar.
#include "platform/graphics/Geometry.h"

namespace mv {

class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const { return CGRectMake(0, 0, 320, 480); }
    // Below the status bar.
    CGRect applicationFrame() const { return CGRectMake(0, 20, 320, 460); }
    float scale() const;
};

}  // namespace mv

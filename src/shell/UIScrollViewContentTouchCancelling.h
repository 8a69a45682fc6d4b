#pragma once
// A view inside a scroll view of the shell that decides whether a starting scroll takes its touch
// (a chip being dragged says no). The shell's scroll views ask the touched view through it, so
// they need not know the screens' views.
#include "platform/ui/scroll/ScrollView.h"

namespace mv {

class UIScrollViewContentTouchCancelling {
public:
    virtual ~UIScrollViewContentTouchCancelling() = default;
    virtual bool scrollViewShouldCancelContentTouches(UIScrollView& scrollView) = 0;
};

}  // namespace mv

#pragma once
// The area of the main screen that holds the view of the tab on screen. A plain view: the main
// screen sizes and fills it.
#include "platform/ui/view/View.h"

namespace mv {

class MVTransitionView : public UIView {
public:
    using UIView::UIView;
};

}  // namespace mv

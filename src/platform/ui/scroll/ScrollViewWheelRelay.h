#pragma once
// A view that moves a scroll view it does not lie in (a strip that shows where a row stands): the
// desktop's wheel over it scrolls that view.
#include <memory>

namespace mv {

class UIScrollView;

class UIScrollViewWheelRelay {
public:
    virtual ~UIScrollViewWheelRelay() = default;
    virtual std::shared_ptr<UIScrollView> scrollViewForWheel() const = 0;
};

}  // namespace mv

#pragma once
// A control holding one content view that darkens while the finger is on it.
#include "platform/ui/controls/Control.h"

#include <functional>
#include <memory>

namespace mv {

class WEDimmingView : public UIControl {
public:
    // Makes the content view for a frame (the class of the item views).
    using ViewFactory = std::function<std::shared_ptr<UIView>(CGRect frame)>;

    WEDimmingView(CGRect frame, const ViewFactory& viewClass);
    const std::shared_ptr<UIView>& view() const { return view_; }
    const std::shared_ptr<UIView>& dimmingView() const { return dimmingView_; }

private:
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIView> dimmingView_;
};

}  // namespace mv

#pragma once
// The strip under the flow view's row: an index image with a marker that follows the row's
// scroll position; touching the strip scrolls the row to the matching place, and so does the
// wheel over it.
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/scroll/ScrollViewWheelRelay.h"
#include "platform/ui/view/Touch.h"

#include <memory>

namespace mv {

class MVFlowViewIndexView : public UIImageView, public UIScrollViewWheelRelay {
public:
    explicit MVFlowViewIndexView(CGRect frame);
    ~MVFlowViewIndexView() override;

    UIScrollView* scrollView() const { return scrollView_.lock().get(); }
    std::shared_ptr<UIScrollView> scrollViewForWheel() const override { return scrollView_.lock(); }
    // Held weakly; its content offset is followed.
    void setScrollView(const std::shared_ptr<UIScrollView>& scrollView);
    bool isReversed() const { return isReversed_; }
    // The fan layout's items run right to left.
    void setIsReversed(bool reversed) { isReversed_ = reversed; }
    const std::shared_ptr<UIImageView>& selectionView() const { return selectionView_; }

    // Scrolls the row to the place under the touch.
    void touched(const UITouch& touch);
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet&, UIEvent*) override {}
    void touchesCancelled(const TouchSet&, UIEvent*) override {}

private:
    void contentOffsetChanged(UIScrollView& scrollView);

    std::weak_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIImageView> selectionView_;
    bool isReversed_ = false;
};

}  // namespace mv

#pragma once
// A view whose bounds origin is the offset of the content it scrolls. Objects that follow the
// offset (an index strip under a row) register for its changes.
#include "platform/ui/view/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace mv {

class UIScrollView : public UIView {
public:
    using UIView::UIView;

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size) { contentSize_ = size; }
    // The smallest move that shows the rectangle (its origin when it is larger than the view),
    // kept within the content.
    void scrollRectToVisible(CGRect rect);

    // `observer` is called after each change of the offset while `owner` lives.
    void addContentOffsetObserver(const std::shared_ptr<const void>& owner, std::function<void(UIScrollView&)> observer);
    void removeContentOffsetObserver(const void* owner);

private:
    struct Observer {
        const void* owner;
        std::weak_ptr<const void> ownerRef;
        std::function<void(UIScrollView&)> call;
    };
    CGSize contentSize_{};
    std::vector<Observer> observers_;
};

}  // namespace mv

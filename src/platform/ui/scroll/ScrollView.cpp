#include "platform/ui/scroll/ScrollView.h"

#include <algorithm>

namespace mv {

namespace {

// The offset along one axis that shows [start, start + length) in a view of `visible` at `offset`.
float reveal(float offset, float visible, float start, float length, float content) {
    if (length > visible || start < offset) offset = start;
    else if (start + length > offset + visible) offset = start + length - visible;
    return std::clamp(offset, 0.0f, std::max(0.0f, content - visible));
}

}  // namespace

void UIScrollView::setContentOffset(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    auto observers = observers_;
    for (auto& o : observers)
        if (auto keep = o.ownerRef.lock()) o.call(*this);
}

void UIScrollView::scrollRectToVisible(CGRect rect) {
    CGRect b = bounds();
    setContentOffset(CGPointMake(reveal(b.origin.x, b.size.width, rect.origin.x, rect.size.width, contentSize_.width),
                                 reveal(b.origin.y, b.size.height, rect.origin.y, rect.size.height, contentSize_.height)));
}

void UIScrollView::addContentOffsetObserver(const std::shared_ptr<const void>& owner,
                                            std::function<void(UIScrollView&)> observer) {
    std::erase_if(observers_, [](const Observer& o) { return o.ownerRef.expired(); });
    observers_.push_back({owner.get(), owner, std::move(observer)});
}

void UIScrollView::removeContentOffsetObserver(const void* owner) {
    std::erase_if(observers_, [owner](const Observer& o) { return o.owner == owner; });
}

}  // namespace mv

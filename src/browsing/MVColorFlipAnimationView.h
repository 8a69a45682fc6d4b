#pragma once
// The opening of a guide page: a chip of one colour grows out of the centre of the view with a
// flip, and whoever asked is told when it ends.
#include "browsing/CLColorView.h"
#include "colormodel/CLLibrary.h"
#include "platform/foundation/IndexSet.h"
#include "platform/ui/controls/ImageView.h"

#include <functional>
#include <memory>

namespace mv {

class MVColorFlipAnimationView : public UIView {
public:
    explicit MVColorFlipAnimationView(CGRect frame = CGRectZero);

    std::shared_ptr<CLLibrary> library;
    CLColorRef color;
    int64_t page = NSNotFound;

    // Whom to tell at the end: the delegate is held while set; the end call (the delegate's
    // answer to the end message, empty when it has none) gets the flip view and the context.
    using DidEnd = std::function<void(MVColorFlipAnimationView&, void* context)>;
    void showWithDelegate(std::shared_ptr<void> delegate, DidEnd didEnd, void* context);
    const std::shared_ptr<void>& delegate() const { return delegate_; }
    void* context() const { return context_; }

    const std::shared_ptr<UIView>& transitionView() const { return transitionView_; }
    // The view the chip grows in; taken away when the flip starts.
    const std::shared_ptr<UIView>& focusView() const { return focusView_; }
    const std::shared_ptr<CLColorView>& colorView() const { return colorView_; }
    const std::shared_ptr<UIImageView>& colorImageView() const { return colorImageView_; }
    // Where the chip's picture ends, in this view's coordinates.
    CGRect destinationFrame() const { return destinationFrame_; }

    // The chip's rectangle in the focus view: its bounds inset by 15, two thirds as wide as high,
    // centred.
    static CGRect chipRectInBounds(CGRect bounds);

private:
    void flipInAnimationDidStop(bool finished);

    std::shared_ptr<void> delegate_;
    DidEnd didEnd_;
    void* context_ = nullptr;
    std::shared_ptr<UIView> transitionView_;
    std::shared_ptr<UIView> focusView_;
    std::shared_ptr<CLColorView> colorView_;
    std::shared_ptr<UIImageView> colorImageView_;
    CGRect destinationFrame_{};
};

}  // namespace mv

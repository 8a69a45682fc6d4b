/*
 * Shows one image as the layer's contents, or steps through a list of images on a repeating timer.
 * The timer pointer is the running flag, and stopping puts the still image back.
 */
#include "platform/ui/controls/ImageView.h"

#include "platform/foundation/Timer.h"

namespace mv {

UIImageView::UIImageView(CGRect frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(std::shared_ptr<UIImage> image) : UIImageView(CGRectZero) {
    setImage(std::move(image));
    if (image_) {
        CGSize s = image_->size();
        setFrame(CGRectMake(0, 0, s.width, s.height));
    }
}

UIImageView::~UIImageView() {
    if (timer_) timer_->invalidate();
}

void UIImageView::show(const std::shared_ptr<UIImage>& image) {
    if (!image) {
        layer()->setContents(nullptr);
        return;
    }
    layer()->setContentsScale(image->scale());
    layer()->setContents(CGImage::create(image->uprightImage(), image->CGImageRef()->colorSpace()));
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    // During an animation the image is only stored; stopAnimating shows it later.
    if (!isAnimating()) show(image_);
}

CGSize UIImageView::sizeThatFits(CGSize) { return image_ ? image_->size() : CGSizeZero; }

void UIImageView::startAnimating() {
    if (animationImages.empty() || isAnimating()) return;
    frame_ = 0;
    // Ten images over 2 seconds get 0.2 seconds each.
    double perFrame = animationDuration > 0 ? animationDuration / double(animationImages.size()) : 1.0 / 30;
    // The timer first fires after one interval, so the first frame is shown directly.
    showFrame();
    std::weak_ptr<UIView> weak = sharedFromThis();
    timer_ = Timer::scheduledTimer(perFrame, true, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<UIImageView>(weak.lock())) self->showFrame();
    });
}

void UIImageView::showFrame() {
    // Four images repeated twice give 8 frames, numbered 0 to 7. The ninth call stops the
    // animation, so the last frame also stays for its full interval.
    size_t total = animationImages.size() * size_t(animationRepeatCount);
    if (animationImages.empty() || (animationRepeatCount > 0 && frame_ >= total)) {
        stopAnimating();
        return;
    }
    show(animationImages[frame_ % animationImages.size()]);
    ++frame_;
}

void UIImageView::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    show(image_);
}

}  // namespace mv

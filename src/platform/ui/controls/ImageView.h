#pragma once
// A view that shows an image, or plays a sequence of images.
#include "platform/graphics/Image.h"
#include "platform/ui/view/View.h"

#include <memory>
#include <vector>

namespace mv {

class Timer;

class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    // A view of the image's size at the origin; no interaction, as image views come.
    explicit UIImageView(std::shared_ptr<UIImage> image);
    ~UIImageView() override;

    const std::shared_ptr<UIImage>& image() const { return image_; }
    virtual void setImage(std::shared_ptr<UIImage> image);
    CGSize sizeThatFits(CGSize size) override;

    // Frames played over `animationDuration` seconds (1/30 s per frame when 0), repeated
    // `animationRepeatCount` times (0: until stopped); then the view shows `image` again.
    std::vector<std::shared_ptr<UIImage>> animationImages;
    double animationDuration = 0;
    int animationRepeatCount = 0;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }

private:
    void show(const std::shared_ptr<UIImage>& image);
    void showFrame();

    std::shared_ptr<UIImage> image_;
    std::shared_ptr<Timer> timer_;
    size_t frame_ = 0;
};

}  // namespace mv

#pragma once
// Immutable bitmap images: CGImage holds the pixels with their colour space, UIImage adds the
// scale and orientation the screens draw it with.
#include "platform/graphics/ColorSpace.h"

#include <QImage>

#include <cstddef>
#include <memory>

namespace mv {

class CGImage {
public:
    // Null for a null image or without a colour space.
    static std::shared_ptr<const CGImage> create(QImage pixels, std::shared_ptr<const CGColorSpace> space);

    size_t width() const { return size_t(pixels_.width()); }
    size_t height() const { return size_t(pixels_.height()); }
    bool hasAlpha() const { return pixels_.hasAlphaChannel(); }
    const std::shared_ptr<const CGColorSpace>& colorSpace() const { return space_; }
    const QImage& qImage() const { return pixels_; }

private:
    CGImage(QImage pixels, std::shared_ptr<const CGColorSpace> space)
        : pixels_(std::move(pixels)), space_(std::move(space)) {}

    QImage pixels_;
    std::shared_ptr<const CGColorSpace> space_;
};

enum class UIImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class UIImage {
public:
    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<const CGImage> image, float scale = 1.0f,
                                                     UIImageOrientation orientation = UIImageOrientation::Up) {
        if (!image) return nullptr;
        return std::shared_ptr<UIImage>(new UIImage(std::move(image), scale, orientation));
    }

    const std::shared_ptr<const CGImage>& CGImageRef() const { return image_; }
    float scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }

private:
    UIImage(std::shared_ptr<const CGImage> image, float scale, UIImageOrientation orientation)
        : image_(std::move(image)), scale_(scale), orientation_(orientation) {}

    std::shared_ptr<const CGImage> image_;
    float scale_;
    UIImageOrientation orientation_;
};

}  // namespace mv

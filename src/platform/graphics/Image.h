#pragma once
// Immutable bitmap images: CGImage holds the pixels with their colour space, UIImage adds the
// scale and orientation the screens draw it with.
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Geometry.h"

#include <QImage>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

class CGContext;

// Left and right, plain or mirrored: stored on its side.
bool isQuarterTurn(UIImageOrientation orientation);

class UIImage {
public:
    // The bundle's image of that name ("back.png"; ".png" is added to a name without an
    // extension), loaded once and kept; nil when the bundle has none.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // PNG, JPEG or any format Qt reads; nil for bytes that are no image.
    static std::shared_ptr<UIImage> imageWithData(std::span<const uint8_t> bytes, float scale = 1.0f);
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<const CGImage> image, float scale = 1.0f,
                                                     UIImageOrientation orientation = UIImageOrientation::Up) {
        if (!image) return nullptr;
        return std::shared_ptr<UIImage>(new UIImage(std::move(image), scale, orientation));
    }

    const std::shared_ptr<const CGImage>& CGImageRef() const { return image_; }
    float scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // In points: pixels divided by the scale, width and height exchanged for the quarter turns.
    CGSize size() const;
    // The pixels turned upright as the orientation says.
    QImage uprightImage() const;
    // Draw upright into the current context (nothing without one).
    void drawInRect(CGRect rect) const;
    void drawAtPoint(CGPoint point) const;

private:
    UIImage(std::shared_ptr<const CGImage> image, float scale, UIImageOrientation orientation)
        : image_(std::move(image)), scale_(scale), orientation_(orientation) {}

    std::shared_ptr<const CGImage> image_;
    float scale_;
    UIImageOrientation orientation_;
};

// The image's upright pixels as PNG, or as JPEG at a quality from 0 to 1; empty without an image.
std::vector<uint8_t> UIImagePNGRepresentation(const UIImage* image);
std::vector<uint8_t> UIImageJPEGRepresentation(const UIImage* image, float quality);

}  // namespace mv

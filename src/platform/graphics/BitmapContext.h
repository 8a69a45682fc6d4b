#pragma once
// A drawing context over a caller's pixel buffer with a given byte layout.
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mv {

// Where alpha sits in a pixel and whether it is premultiplied ("skip" bytes are unused).
enum class CGImageAlphaInfo { None, PremultipliedLast, PremultipliedFirst, Last, First, NoneSkipLast, NoneSkipFirst };

enum class CGBlendMode { Normal, Copy };
// How images are sampled when drawn scaled: None keeps hard pixel edges.
enum class CGInterpolationQuality { Default, None };

class CGContext;

class CGBitmapContext {
public:
    // Draws into `data` (kept by the caller, alive as long as the context). Null when the layout
    // is not one the layer can draw: 8 bits per component RGB with bytes R, G, B and then an
    // unused byte (NoneSkipLast) or a premultiplied alpha (PremultipliedLast), or a
    // premultiplied alpha followed by R, G, B (PremultipliedFirst).
    static std::unique_ptr<CGBitmapContext> create(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                                   size_t bytesPerRow, std::shared_ptr<const CGColorSpace> space,
                                                   CGImageAlphaInfo alphaInfo);
    // The same over pixels of its own (4 bytes each, rows packed): transparent at first, or
    // black when the fourth byte is unused.
    static std::unique_ptr<CGBitmapContext> createWithSize(size_t width, size_t height,
                                                           std::shared_ptr<const CGColorSpace> space,
                                                           CGImageAlphaInfo alphaInfo);

    size_t width() const { return size_t(pixels_.width()); }
    size_t height() const { return size_t(pixels_.height()); }
    size_t bytesPerRow() const { return size_t(pixels_.bytesPerLine()); }
    const std::shared_ptr<const CGColorSpace>& colorSpace() const { return space_; }

    void setBlendMode(CGBlendMode mode) { blendMode_ = mode; }
    void setInterpolationQuality(CGInterpolationQuality quality) { interpolation_ = quality; }
    // Draws the image scaled into the rectangle; the origin is the bottom-left corner.
    void drawImage(CGRect rect, const CGImage& image);
    // Runs `drawing` with a context over the pixels: units are pixels, the origin is the
    // bottom-left corner and y points up, antialiased.
    void draw(const std::function<void(CGContext&)>& drawing);
    // An image of the pixels as they are now (a copy).
    std::shared_ptr<const CGImage> makeImage() const;

private:
    CGBitmapContext(QImage pixels, std::shared_ptr<const CGColorSpace> space, uint8_t* alphaFirstBytes = nullptr,
                    size_t alphaFirstRowBytes = 0)
        : pixels_(std::move(pixels)), space_(std::move(space)), alphaFirstBytes_(alphaFirstBytes),
          alphaFirstRowBytes_(alphaFirstRowBytes) {}
    void copyToAlphaFirstBytes();

    std::vector<uint8_t> ownPixels_;  // the buffer of createWithSize
    QImage pixels_;  // wraps the caller's buffer without copying it, except for alpha first
    std::shared_ptr<const CGColorSpace> space_;
    CGBlendMode blendMode_ = CGBlendMode::Normal;
    CGInterpolationQuality interpolation_ = CGInterpolationQuality::Default;
    // Qt has no image format whose bytes are A, R, G, B in memory on every host: such a buffer is
    // drawn in a copy of its own and written back after each drawing.
    uint8_t* alphaFirstBytes_ = nullptr;
    size_t alphaFirstRowBytes_ = 0;
};

}  // namespace mv

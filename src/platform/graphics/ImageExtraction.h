#pragma once
// Image services of the photo screens and palettes: reducing a picture, a square thumbnail, and
// an ARGB bitmap whose bytes the colour extraction reads.
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace mv {

// A blank bitmap of 8-bit pixels stored A, R, G, B (alpha premultiplied), 4 × width bytes per
// row, device RGB, with the context that draws into it. The buffer lives as long as the bitmap.
struct ARGBBitmap {
    std::unique_ptr<uint8_t[]> buffer;
    std::unique_ptr<CGBitmapContext> context;
    uint8_t* data() const { return buffer.get(); }
};

// Of the image's pixel size; none (with a message on standard error) when the buffer or the
// context cannot be made.
std::optional<ARGBBitmap> copyARGBBitmapContext(const UIImage& image);
// The image redrawn with its longer side at most `length` points (never enlarged), at scale 1.
std::shared_ptr<UIImage> scaledImageWithSize(const UIImage& image, double length);
// An L × L point square: the shorter side fills it, the longer one is cut at the right or bottom.
std::shared_ptr<UIImage> fittedSquareImageOfLength(const UIImage& image, double length);

}  // namespace mv

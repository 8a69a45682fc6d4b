#pragma once
// Image services of the photo screens and palettes: reducing a picture, turning it upright by its
// orientation flag, a square thumbnail, and an ARGB bitmap whose bytes the colour extraction reads.
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <functional>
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

// Of width × height pixels, the sizes truncated to whole pixels. None (with its message on
// standard error) for a size that is not finite or not at least one pixel each way, for a byte
// count past the bitmap limit, or when the buffer or the context cannot be made.
std::optional<ARGBBitmap> copyARGBBitmapContextOfSize(CGSize size);
// Of the image's pixel size (its bitmap's, whatever the orientation flag).
std::optional<ARGBBitmap> copyARGBBitmapContext(const UIImage& image);
// The largest bitmap, in bytes, these make (as an image reader's allocation limit; 1 GiB unless
// set): a picture that would need more is refused rather than exhausting the memory.
void setARGBBitmapByteLimit(size_t bytes);
size_t ARGBBitmapByteLimit();

// The table of orientation transforms, for a bitmap of w × h pixels: drawn through it (in a
// canvas set up by drawUprightInCanvas) the bitmap comes out upright. An orientation outside the
// eight raises NSInternalInconsistencyException "Invalid image orientation".
CGAffineTransform imageOrientationTransform(UIImageOrientation orientation, float w, float h);
// The image's bitmap turned upright and scaled by `ratio` onto a new canvas of `uprightBounds`
// (points, at `scale` pixels per point; 0 is the screen's scale).
std::shared_ptr<UIImage> drawUprightInCanvas(const UIImage& image, CGSize uprightBounds, float ratio, float scale);

// Upright and scaled to fit `bounds` (the wider side of the bitmap keeps its bound), never
// enlarged; at `scale` pixels per point, the screen's for 0 (1 for a picture kept as a file).
std::shared_ptr<UIImage> scaledImageOfSize(const UIImage& image, CGSize bounds, float scale = 0);
// The image redrawn with its longer side at most `length` points (never enlarged), at scale 1.
std::shared_ptr<UIImage> scaledImageWithSize(const UIImage& image, double length);
// An L × L point square: the shorter side fills it, the longer one is cut at the right or bottom.
std::shared_ptr<UIImage> fittedSquareImageOfLength(const UIImage& image, double length);

// What colour extraction reads: the image reduced to at most `length` pixels on its longer side
// and drawn into an ARGB bitmap; `read` gets the bytes with the width and height. False (and
// nothing read) when the bitmap cannot be made.
bool readReducedARGBPixels(const UIImage& image, double length,
                           const std::function<void(const uint8_t* data, unsigned width, unsigned height)>& read);

}  // namespace mv

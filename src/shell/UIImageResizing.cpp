/*
 * Makes scaled, turned or base64-encoded copies of an image, leaving the source as it is. The
 * drawing functions work from the raw pixel size, which ignores orientation, and exchange the
 * sides for quarter turns. Two of them open an image context themselves and close it through
 * finish; the encoders build on one JPEG-to-base64 function.
 */
#include "shell/UIImageResizing.h"

#include "platform/foundation/Base64.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageExtraction.h"

#include <algorithm>

namespace mv {

namespace {

// Pairs with one begin call by the caller. The image must be taken before the context is ended.
std::shared_ptr<UIImage> finish() {
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

std::shared_ptr<UIImage> scaledImageWithMaxLength(const UIImage& image, float length) {
    float w = float(image.CGImageRef()->width()), h = float(image.CGImageRef()->height());
    if (isQuarterTurn(image.imageOrientation())) std::swap(w, h);
    // For 4000 by 3000 and a length of 1000, k = max(4, 3, 1) = 4 and the result is 1000 by 750.
    // For 800 by 600 the 1 wins and the size stays.
    float k = std::max({w / length, h / length, 1.0f});
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w / k, h / k), false, 0);
    image.drawInRect(CGRectMake(0, 0, w / k, h / k));
    return finish();
}

std::shared_ptr<UIImage> scaleAndRotateWithResolution(const UIImage& image, int resolution) {
    const float w = float(image.CGImageRef()->width()), h = float(image.CGImageRef()->height()), r = float(resolution);
    // With resolution 1000, 4000 by 3000 gives 1000 by 750 and k = 0.25; a quarter turn then makes
    // the canvas 750 by 1000 with k unchanged.
    CGSize bounds = w > h ? CGSizeMake(r, r * h / w) : CGSizeMake(r * w / h, r);
    // The scale is taken from the upright bounds, before a quarter turn exchanges their sides.
    const float k = bounds.width / w;
    if (isQuarterTurn(image.imageOrientation())) std::swap(bounds.width, bounds.height);
    return drawUprightInCanvas(image, bounds, k, 1);
}

std::shared_ptr<UIImage> imageByRotatingToOrientation(const UIImage& image, UIImageOrientation orientation) {
    const CGImage& pixels = *image.CGImageRef();
    float w = float(pixels.width()), h = float(pixels.height());
    CGAffineTransform transform = imageOrientationTransform(orientation, w, h);
    UIGraphicsBeginImageContext(isQuarterTurn(orientation) ? CGSizeMake(h, w) : CGSizeMake(w, h));
    CGContext& context = *UIGraphicsGetCurrentContext();
    if (orientation == UIImageOrientation::Down || orientation == UIImageOrientation::UpMirrored ||
        orientation == UIImageOrientation::DownMirrored) {
        // Together these two calls map y to h - y, which flips the drawing within the canvas
        // height.
        context.scaleCTM(1, -1);
        context.translateCTM(0, -h);
    } else {
        // Maps x to h - x; after a quarter turn the canvas is h wide.
        context.scaleCTM(-1, 1);
        context.translateCTM(-h, 0);
    }
    context.concatCTM(transform);
    context.drawImageBottomUp(CGRectMake(0, 0, w, h), pixels);
    return finish();
}

std::string base64EncodedWithLineLength(const UIImage& image, unsigned lineLength) {
    std::string plain = base64EncodedString(UIImageJPEGRepresentation(&image, 0.5f));
    if (lineLength == 0) return plain;
    std::string out;
    out.reserve(plain.size() + plain.size() / lineLength + 1);
    unsigned line = 0;
    // Groups are never split, so a length of 6 breaks after 8 characters. A last line that reaches
    // the length also gets its newline.
    for (size_t i = 0; i < plain.size(); i += 4) {
        std::string_view group = std::string_view(plain).substr(i, 4);
        out += group;
        line += unsigned(group.size());
        if (line >= lineLength) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

std::vector<uint8_t> base64EncodedData(const UIImage& image) {
    std::string text = base64EncodedWithLineLength(image, 0);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace mv

#include "shell/UIImageResizing.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <numbers>

namespace mv {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The table of orientation transforms (w, h: the image's pixel size).
CGAffineTransform orientationTransform(UIImageOrientation orientation, float w, float h) {
    CGAffineTransform t = CGAffineTransformIdentity;
    switch (orientation) {
    case UIImageOrientation::Up: break;
    case UIImageOrientation::Down:
        t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(w, h), kPi);
        break;
    case UIImageOrientation::Left:
        t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(0, w), 3 * kPi / 2);
        break;
    case UIImageOrientation::Right:
        t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(h, 0), kPi / 2);
        break;
    case UIImageOrientation::UpMirrored:
        t = CGAffineTransformScale(CGAffineTransformMakeTranslation(w, 0), -1, 1);
        break;
    case UIImageOrientation::DownMirrored:
        t = CGAffineTransformScale(CGAffineTransformMakeTranslation(0, h), 1, -1);
        break;
    case UIImageOrientation::LeftMirrored:
        t = CGAffineTransformRotate(CGAffineTransformScale(CGAffineTransformMakeTranslation(h, w), -1, 1), 3 * kPi / 2);
        break;
    case UIImageOrientation::RightMirrored:
        t = CGAffineTransformRotate(CGAffineTransformMakeScale(-1, 1), kPi / 2);
        break;
    default: throw Exception("NSInternalInconsistencyException", "Invalid image orientation");
    }
    return t;
}

bool isQuarterTurn(UIImageOrientation o) {
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right || o == UIImageOrientation::LeftMirrored ||
           o == UIImageOrientation::RightMirrored;
}

std::shared_ptr<UIImage> finish() {
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

std::shared_ptr<UIImage> scaledImageWithMaxLength(const UIImage& image, float length) {
    float w = float(image.CGImageRef()->width()), h = float(image.CGImageRef()->height());
    if (isQuarterTurn(image.imageOrientation())) std::swap(w, h);
    float k = std::max({w / length, h / length, 1.0f});
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w / k, h / k), false, 0);
    image.drawInRect(CGRectMake(0, 0, w / k, h / k));
    return finish();
}

std::shared_ptr<UIImage> scaleAndRotateWithResolution(const UIImage& image, int resolution) {
    const CGImage& pixels = *image.CGImageRef();
    float w = float(pixels.width()), h = float(pixels.height()), r = float(resolution);
    UIImageOrientation o = image.imageOrientation();
    CGAffineTransform transform = orientationTransform(o, w, h);
    CGSize bounds = w > h ? CGSizeMake(r, r * h / w) : CGSizeMake(r * w / h, r);
    // The scale is taken from the upright bounds, before a quarter turn exchanges their sides.
    float k = bounds.width / w;
    if (isQuarterTurn(o)) std::swap(bounds.width, bounds.height);
    UIGraphicsBeginImageContext(bounds);
    if (o == UIImageOrientation::LeftMirrored || o == UIImageOrientation::RightMirrored) {
        // The table's steps leave these two blank or upside down: draw them upright directly.
        image.drawInRect(CGRectMake(0, 0, bounds.width, bounds.height));
        return finish();
    }
    CGContext& context = *UIGraphicsGetCurrentContext();
    if (o == UIImageOrientation::Left || o == UIImageOrientation::Right) {
        context.scaleCTM(-k, k);
        context.translateCTM(-h, 0);
    } else {
        context.scaleCTM(k, -k);
        context.translateCTM(0, -h);
    }
    context.concatCTM(transform);
    context.drawImageBottomUp(CGRectMake(0, 0, w, h), pixels);
    return finish();
}

std::shared_ptr<UIImage> imageByRotatingToOrientation(const UIImage& image, UIImageOrientation orientation) {
    const CGImage& pixels = *image.CGImageRef();
    float w = float(pixels.width()), h = float(pixels.height());
    CGAffineTransform transform = orientationTransform(orientation, w, h);
    UIGraphicsBeginImageContext(isQuarterTurn(orientation) ? CGSizeMake(h, w) : CGSizeMake(w, h));
    CGContext& context = *UIGraphicsGetCurrentContext();
    if (orientation == UIImageOrientation::Down || orientation == UIImageOrientation::UpMirrored ||
        orientation == UIImageOrientation::DownMirrored) {
        context.scaleCTM(1, -1);
        context.translateCTM(0, -h);
    } else {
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

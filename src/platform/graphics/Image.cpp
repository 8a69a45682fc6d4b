#include "platform/graphics/Image.h"

#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"

#include <QBuffer>
#include <QImageReader>

#include <map>

namespace mv {

std::shared_ptr<const CGImage> CGImage::create(QImage pixels, std::shared_ptr<const CGColorSpace> space) {
    if (pixels.isNull() || !space) return nullptr;
    return std::shared_ptr<const CGImage>(new CGImage(std::move(pixels), std::move(space)));
}

std::shared_ptr<UIImage> UIImage::imageWithData(std::span<const uint8_t> bytes, float scale) {
    QImage pixels;
    if (bytes.empty() || !pixels.loadFromData(bytes.data(), int(std::min<size_t>(bytes.size(), INT32_MAX)))) return nullptr;
    return imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    QImage pixels;
    if (!pixels.load(QString::fromStdString(path))) return nullptr;
    return imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()));
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    static std::map<std::string, std::shared_ptr<UIImage>> cache;
    if (auto found = cache.find(name); found != cache.end()) return found->second;
    std::string file = name.find('.') == std::string::npos ? name + ".png" : name;
    auto path = pathForResource(file, "");
    if (path.empty()) return nullptr;
    auto image = imageWithContentsOfFile(path.string());
    if (image) cache[name] = image;
    return image;
}

CGSize UIImage::size() const {
    float w = float(image_->width()) / scale_, h = float(image_->height()) / scale_;
    switch (orientation_) {
    case UIImageOrientation::Left:
    case UIImageOrientation::Right:
    case UIImageOrientation::LeftMirrored:
    case UIImageOrientation::RightMirrored: return {h, w};
    default: return {w, h};
    }
}

QImage UIImage::uprightImage() const {
    const QImage& raw = image_->qImage();
    switch (orientation_) {
    case UIImageOrientation::Up: return raw;
    case UIImageOrientation::Down: return raw.transformed(QTransform().rotate(180));
    case UIImageOrientation::Left: return raw.transformed(QTransform().rotate(-90));
    case UIImageOrientation::Right: return raw.transformed(QTransform().rotate(90));
    case UIImageOrientation::UpMirrored: return raw.mirrored(true, false);
    case UIImageOrientation::DownMirrored: return raw.mirrored(false, true);
    case UIImageOrientation::LeftMirrored: return raw.mirrored(true, false).transformed(QTransform().rotate(-90));
    case UIImageOrientation::RightMirrored: return raw.mirrored(true, false).transformed(QTransform().rotate(90));
    }
    return raw;
}

void UIImage::drawInRect(CGRect rect) const {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (context == nullptr) return;
    auto upright = CGImage::create(uprightImage(), image_->colorSpace());
    context->drawImage(rect, *upright);
}

void UIImage::drawAtPoint(CGPoint point) const {
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

namespace {

std::vector<uint8_t> encode(const UIImage* image, const char* format, int quality) {
    if (image == nullptr) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage upright = image->uprightImage();
    if (std::string_view(format) == "JPEG") upright = upright.convertToFormat(QImage::Format_RGB32);
    if (!upright.save(&buffer, format, quality)) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> UIImagePNGRepresentation(const UIImage* image) { return encode(image, "PNG", -1); }

std::vector<uint8_t> UIImageJPEGRepresentation(const UIImage* image, float quality) {
    return encode(image, "JPEG", int(std::clamp(quality, 0.0f, 1.0f) * 100));
}

}  // namespace mv

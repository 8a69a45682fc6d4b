#include "platform/graphics/Image.h"

#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <map>

namespace mv {

namespace {

// Pictures are read only in the formats of the list, each by its own handler, chosen by the
// file's first bytes: left to choose, Qt first loads every image-format plugin, and the libraries
// under them, to ask each whether it reads the file (most of the cost of the first picture), and
// hands content of any other kind to whichever claims it. Neither a picture whose decoder would
// make more than one picture may take, nor a JPEG whose pixels and the coefficients it holds whole
// would, is decoded. Pictures from outside are decoded in a reader process (PictureReader.h); the
// bundle's own are decoded here.
enum class Origin { Outside, Bundle };

QImage readImage(QIODevice& device, Origin origin) {
    const auto format = pictureFormatOf(device);
    if (!format) return {};
    uint64_t bytes = 0, profileBytes = 0;
    bool inks = false;
    QSize size;
    if (*format == PictureFormat::Jpeg) {
        const auto layout = readJpegLayout(device);
        if (!layout || layout->tooCostlyFullSize()) return {};
        size = QSize(int(layout->width), int(layout->height));
        bytes = jpegDecodeBytes(*layout, size, size);
        profileBytes = layout->profileBytes;
        inks = layout->components == 4;
    } else {
        const auto decoded = decodedImageOf(device, *format);
        if (!decoded || !decoded->refusal.empty()) return {};
        size = decoded->size;
        bytes = decodeBytes(*decoded, size);
        profileBytes = decoded->profileBytes;
        if (bytes > kMostFullSizeDecodeBytes) return {};
    }
    // Read whole, a picture takes the slowest kind's rate.
    const double megapixels = double(size.width()) * size.height() / 1e6;
    if (origin == Origin::Outside)
        return readPictureInReader(device, {*format, QSize(), false, bytes, pictureReaderCpuSeconds(megapixels, 0.2), false, size,
                                            profileBytes, inks})
            .image;
    QImageReader reader(&device);
    bindReaderToFormat(reader, *format);
    reader.setAllocationLimit(int(kMostFullSizeDecodeBytes >> 20));
    return reader.read();
}

std::shared_ptr<UIImage> imageOfFile(const std::string& path, Origin origin) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QImage pixels = readImage(file, origin);
    if (pixels.isNull()) return nullptr;
    return UIImage::imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()));
}

}  // namespace

std::shared_ptr<const CGImage> CGImage::create(QImage pixels, std::shared_ptr<const CGColorSpace> space) {
    if (pixels.isNull() || !space) return nullptr;
    return std::shared_ptr<const CGImage>(new CGImage(std::move(pixels), std::move(space)));
}

std::shared_ptr<UIImage> UIImage::imageWithData(std::span<const uint8_t> bytes, float scale) {
    if (bytes.empty()) return nullptr;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImage pixels = readImage(buffer, Origin::Outside);
    if (pixels.isNull()) return nullptr;
    return imageWithCGImage(CGImage::create(std::move(pixels), CGColorSpace::deviceRGB()), scale);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    // The bundle's own pictures are the program's; any other file came from outside.
    std::error_code error;
    const auto resources = std::filesystem::weakly_canonical(resourceDirectory(), error);
    const auto file = std::filesystem::weakly_canonical(path, error);
    const auto within = file.lexically_relative(resources);
    const bool bundled = !error && !resources.empty() && !within.empty() && *within.begin() != "..";
    return imageOfFile(path, bundled ? Origin::Bundle : Origin::Outside);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    static std::map<std::string, std::shared_ptr<UIImage>> cache;
    if (auto found = cache.find(name); found != cache.end()) return found->second;
    std::string file = name.find('.') == std::string::npos ? name + ".png" : name;
    auto path = pathForResource(file, "");
    if (path.empty()) return nullptr;
    auto image = imageOfFile(path.string(), Origin::Bundle);
    if (image) cache[name] = image;
    return image;
}

bool isQuarterTurn(UIImageOrientation o) {
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right || o == UIImageOrientation::LeftMirrored ||
           o == UIImageOrientation::RightMirrored;
}

CGSize UIImage::size() const {
    float w = float(image_->width()) / scale_, h = float(image_->height()) / scale_;
    return isQuarterTurn(orientation_) ? CGSize{h, w} : CGSize{w, h};
}

namespace {

// How a picture stored as `orientation` is turned and mirrored to stand upright (the mirror first).
QTransform uprightTransform(UIImageOrientation orientation) {
    const QTransform mirror = QTransform::fromScale(-1, 1);
    switch (orientation) {
    case UIImageOrientation::Up: return {};
    case UIImageOrientation::Down: return QTransform().rotate(180);
    case UIImageOrientation::Left: return QTransform().rotate(-90);
    case UIImageOrientation::Right: return QTransform().rotate(90);
    case UIImageOrientation::UpMirrored: return mirror;
    case UIImageOrientation::DownMirrored: return QTransform::fromScale(1, -1);
    case UIImageOrientation::LeftMirrored: return mirror * QTransform().rotate(-90);
    case UIImageOrientation::RightMirrored: return mirror * QTransform().rotate(90);
    }
    return {};
}

}  // namespace

QImage UIImage::uprightImage() const {
    const QImage& raw = image_->qImage();
    if (orientation_ == UIImageOrientation::Up) return raw;
    return raw.transformed(uprightTransform(orientation_));
}

void UIImage::drawInRect(CGRect rect) const {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (context == nullptr) return;
    if (orientation_ == UIImageOrientation::Up) {
        context->drawImage(rect, *image_);
        return;
    }
    // The painter turns the stored pixels as it draws them: no turned copy of a large picture is
    // made (and faulted in) only to be drawn smaller.
    QPainter& painter = context->painter();
    painter.save();
    painter.setWorldTransform(uprightTransform(orientation_) *
                              QTransform::fromTranslate(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2) *
                              painter.worldTransform());
    const bool turned = isQuarterTurn(orientation_);
    const float w = turned ? rect.size.height : rect.size.width, h = turned ? rect.size.width : rect.size.height;
    context->drawImage(CGRectMake(-w / 2, -h / 2, w, h), *image_);
    painter.restore();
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

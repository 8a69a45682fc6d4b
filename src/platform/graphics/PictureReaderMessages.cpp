#include "platform/graphics/PictureReaderMessages.h"

#include "platform/graphics/ReducedImageFile.h"

#include <QImageIOHandler>

namespace mv {

std::optional<QImage> imageOfAnswerHead(const PictureAnswerHead& head, uint64_t mostPixelBytes) {
    if (head.magic != kPictureAnswerMagic || head.answer != uint32_t(PictureAnswer::Read)) return std::nullopt;
    if (head.width <= 0 || head.height <= 0 || int64_t(head.width) * head.height > kLargestPicturePixels)
        return std::nullopt;
    if (head.format <= QImage::Format_Invalid || head.format >= QImage::NImageFormats) return std::nullopt;
    if (head.transformation < 0 || head.transformation > QImageIOHandler::TransformationRotate270) return std::nullopt;
    const auto format = QImage::Format(head.format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const bool indexed = depth <= 8 && format != QImage::Format_Alpha8 && format != QImage::Format_Grayscale8;
    if (head.colorCount < 0 || head.colorCount > (indexed ? 1 << depth : 0)) return std::nullopt;
    // Rows as Qt lays them out, each 32-bit aligned: the reader's image and this one alike.
    const uint64_t rowBytes = (uint64_t(head.width) * depth + 31) / 32 * 4;
    if (head.pixelBytes != rowBytes * uint64_t(head.height) || head.pixelBytes > mostPixelBytes) return std::nullopt;
    QImage image(head.width, head.height, format);
    if (image.isNull() || uint64_t(image.sizeInBytes()) != head.pixelBytes) return std::nullopt;
    if (head.colorCount > 0)
        image.setColorTable(QList<QRgb>(head.colors, head.colors + head.colorCount));
    return image;
}

}  // namespace mv

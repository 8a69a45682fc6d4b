#include "platform/graphics/PictureReaderMessages.h"

#include "platform/graphics/ReducedImageFile.h"

#include <QImageIOHandler>

#include <algorithm>
#include <initializer_list>

namespace mv {

bool decoderYields(PictureFormat format, QImage::Format image) {
    using F = QImage::Format;
    // What each of Qt's decoders makes (a JPEG's inks made RGB: by Qt's decoder before Qt 6.8, by
    // the reader after it, as by libjpeg's path here), what smooth scaling makes of those (32 or 64
    // bits) and what matching a grey picture to a colour profile makes (32 bits).
    const auto among = [image](std::initializer_list<F> formats) {
        return std::find(formats.begin(), formats.end(), image) != formats.end();
    };
    switch (format) {
    case PictureFormat::Jpeg: return among({F::Format_Grayscale8, F::Format_RGB32});
    case PictureFormat::Png:
        return among({F::Format_Mono, F::Format_MonoLSB, F::Format_Indexed8, F::Format_Grayscale8, F::Format_Grayscale16,
                      F::Format_RGB32, F::Format_ARGB32, F::Format_ARGB32_Premultiplied, F::Format_RGBX64,
                      F::Format_RGBA64, F::Format_RGBA64_Premultiplied});
    case PictureFormat::Gif:
        return among({F::Format_Indexed8, F::Format_RGB32, F::Format_ARGB32, F::Format_ARGB32_Premultiplied});
    case PictureFormat::Bmp:
        return among({F::Format_Mono, F::Format_MonoLSB, F::Format_Indexed8, F::Format_RGB32, F::Format_ARGB32,
                      F::Format_ARGB32_Premultiplied});
    case PictureFormat::Webp: return among({F::Format_RGB32, F::Format_ARGB32, F::Format_ARGB32_Premultiplied});
    }
    return false;
}

int mostColorIndexUsed(const QImage& image) {
    int most = -1;
    const int width = image.width();
    switch (image.format()) {
    case QImage::Format_Indexed8:
        for (int y = 0; y < image.height() && most < 255; ++y) {
            const uchar* row = image.constScanLine(y);
            most = std::max(most, int(*std::max_element(row, row + width)));
        }
        return most;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        // Whether any pixel is 1; the bits past the width in a row's last byte are no pixel's.
        const bool lsb = image.format() == QImage::Format_MonoLSB;
        const int whole = width / 8, rest = width % 8;
        const uchar tail = uchar(rest == 0 ? 0 : lsb ? (1 << rest) - 1 : 0xff << (8 - rest));
        for (int y = 0; y < image.height() && most < 1; ++y) {
            const uchar* row = image.constScanLine(y);
            most = std::max(most, 0);
            if (std::any_of(row, row + whole, [](uchar bits) { return bits != 0; }) || (rest > 0 && (row[whole] & tail)))
                most = 1;
        }
        return most;
    }
    default: return -1;
    }
}

std::optional<QImage> imageOfAnswerHead(const PictureAnswerHead& head, const AskedPicture& asked) {
    if (head.magic != kPictureAnswerMagic || head.answer != uint32_t(PictureAnswer::Read)) return std::nullopt;
    if (head.width <= 0 || head.height <= 0 || int64_t(head.width) * head.height > kLargestPicturePixels)
        return std::nullopt;
    if (head.format <= QImage::Format_Invalid || head.format >= QImage::NImageFormats) return std::nullopt;
    if (head.transformation < 0 || head.transformation > QImageIOHandler::TransformationRotate270) return std::nullopt;
    // The size asked, its sides swapped when the decoder turned it a quarter.
    const bool quarter = asked.turned && (head.transformation & QImageIOHandler::TransformationRotate90);
    if (QSize(head.width, head.height) != (quarter ? asked.size.transposed() : asked.size)) return std::nullopt;
    const auto format = QImage::Format(head.format);
    if (!decoderYields(asked.format, format)) return std::nullopt;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const bool indexed = format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    // An indexed picture comes with its colours: every pixel's is checked once its pixels are in.
    if (indexed ? head.colorCount <= 0 || head.colorCount > 1 << depth : head.colorCount != 0) return std::nullopt;
    // Rows as Qt lays them out, each 32-bit aligned: the reader's image and this one alike.
    const uint64_t rowBytes = (uint64_t(head.width) * depth + 31) / 32 * 4;
    if (head.pixelBytes != rowBytes * uint64_t(head.height) || head.pixelBytes > asked.mostPixelBytes) return std::nullopt;
    QImage image(head.width, head.height, format);
    if (image.isNull() || uint64_t(image.sizeInBytes()) != head.pixelBytes) return std::nullopt;
    if (head.colorCount > 0) image.setColorTable(QList<QRgb>(head.colors, head.colors + head.colorCount));
    return image;
}

}  // namespace mv

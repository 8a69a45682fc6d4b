#include "platform/graphics/StraightPixels.h"

#include "platform/graphics/DecodeBytes.h"

#include <QColorSpace>
#include <QImageReader>

namespace mv {

namespace {

bool indexed(QImage::Format format) {
    return format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
}

// Straight 16-bit pixels premultiplied in place: Qt 6.4's own conversion multiplies the alpha too.
void premultiplyWide(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = row[x].premultiplied();
    }
    image.reinterpretAsFormat(QImage::Format_RGBA64_Premultiplied);
}

// A colour table's picture as 16-bit premultiplied pixels, made directly from its table: Qt's
// own conversion goes through a whole copy of 8-bit colour. An index past the table is black, as
// the reader makes it.
QImage premultipliedWideOfTable(const QImage& image) {
    QList<QRgba64> colors;
    for (const QRgb color : image.colorTable()) colors.push_back(QRgba64::fromArgb32(color).premultiplied());
    const QRgba64 black = QRgba64::fromRgba64(0, 0, 0, 0xFFFF);
    QImage wide(image.size(), QImage::Format_RGBA64_Premultiplied);
    const bool bytes = image.format() == QImage::Format_Indexed8;
    for (int y = 0; y < wide.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(wide.scanLine(y));
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < wide.width(); ++x) {
            const int index = bytes ? in[x] : image.pixelIndex(x, y);
            row[x] = index < colors.size() ? colors[index] : black;
        }
    }
    return wide;
}

}  // namespace

QImage reducedStraight(QImage image, QSize size) {
    if (image.isNull() || !size.isValid() || size.isEmpty() || size == image.size()) return image;
    if (!image.hasAlphaChannel()) return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Reduced straight, a pixel nearly transparent would weigh as much as an opaque one; reduced
    // premultiplied at 8 bits, its colour would lose a few levels. A colour table's picture is
    // premultiplied at 16 bits too, and made 8-bit colour again (its copy is budgeted: DecodeBytes.h).
    const bool wide = image.depth() > 32;
    if (image.format() == QImage::Format_RGBA64) premultiplyWide(image);
    else if (indexed(image.format())) image = premultipliedWideOfTable(image);
    else image.convertTo(wide ? QImage::Format_RGBA64_Premultiplied : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    QImage reduced = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = QImage();
    reduced.convertTo(wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    return reduced;
}

QImage colorsOfPlainInks(QImage inks) {
    for (int y = 0; y < inks.height(); ++y) {
        uchar* at = inks.scanLine(y);
        auto* out = reinterpret_cast<QRgb*>(at);
        for (int x = 0; x < inks.width(); ++x, at += 4) {
            const int white = 255 - at[3];
            out[x] = qRgb((255 - at[0]) * white / 255, (255 - at[1]) * white / 255, (255 - at[2]) * white / 255);
        }
    }
    // The inks' profile, where Qt kept it, is no longer theirs.
    inks.setColorSpace(QColorSpace());
    inks.reinterpretAsFormat(QImage::Format_RGB32);
    return inks;
}

QImage readStraight(QImageReader& reader, QIODevice& device, PictureFormat format, QSize scaledSize) {
    const bool reduceHere = scaledSize.isValid() && format == PictureFormat::Png && !pngDecodesReduced(device);
    if (scaledSize.isValid() && !reduceHere) reader.setScaledSize(scaledSize);
    QImage image = reader.read();
    if (reduceHere && !image.isNull()) {
        // The reader turned it already: the size asked is the stored picture's.
        const bool quarter = reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
        image = reducedStraight(std::move(image), quarter ? scaledSize.transposed() : scaledSize);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (image.format() == QImage::Format_CMYK8888) image = colorsOfPlainInks(std::move(image));
#endif
    return image;
}

}  // namespace mv

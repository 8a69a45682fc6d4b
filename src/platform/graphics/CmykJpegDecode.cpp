/*
 * Turns a CMYK JPEG into an upright sRGB image by way of a separately opened module that reads the
 * raw inks. The profile is checked before the inks are read, and the transform is built after,
 * since it depends on the picture's size. The pixels are then matched in their own memory, scaled,
 * turned and tagged as sRGB. A null image comes back with `color` telling the caller what
 * happened, except where the module does not open, which leaves `color` as it was.
 */
#include "platform/graphics/CmykJpegDecode.h"

#include "platform/foundation/Module.h"
#include "platform/graphics/JpegInks.h"
#include "platform/graphics/PictureColorMatch.h"

#include <QColorSpace>
#include <QTransform>

namespace mv {

namespace {

// Exif's orientations as Qt's decoder reports them.
QImageIOHandler::Transformations transformationOf(int orientation) {
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

// Mirroring comes before the quarter turn, since the two do not commute. Qt's value for 270
// degrees holds the mirror, flip and 90 degree bits together, so it is taken first and done in one
// turn.
QImage turned(QImage image, QImageIOHandler::Transformations t) {
    if (t == QImageIOHandler::TransformationNone) return image;
    if (t == QImageIOHandler::TransformationRotate270) return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
    return image;
}

}  // namespace

QImage decodeCmykJpeg(QIODevice& device, const PictureProfile& profile, QSize scaledSize, bool autoTransform,
                      uint64_t mostBytes, QImageIOHandler::Transformations& transformation, PictureColor& color) {
    // Without the module (its failure is told apart) Qt's decoder reads the picture as it can.
    auto* inks = openModule<JpegInksModule>("jpeginks");
    if (!inks) return {};
    if (!profileFitsPixels(profile)) {
        color = PictureColor::InksProfileOfOtherKind;
        return {};
    }
    const qint64 position = device.pos();
    QImage image = inks->readInks(device, scaledSize, mostBytes);
    if (image.isNull()) {
        color = PictureColor::Matched;
        return {};
    }
    // The transform for as many pixels as there are inks: a thumbnail's few match exactly.
    PictureColor why = PictureColor::Matched;
    // The width is widened before the product: 50000 by 50000 pixels is 2.5 billion, more than an
    // int holds.
    const auto transform = colorMatchTransform(profile.icc, profile.jpegAdobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGRA_8,
                                               int64_t(image.width()) * image.height(), why);
    if (!transform) {
        color = inksShownPlainly(why);
        // Reading the inks moved the device, and the next decoder needs the picture from its
        // start.
        device.seek(position);
        return {};
    }
    color = PictureColor::Matched;
    // The inks matched in place, then the fourth byte made the opaque alpha the format holds.
    matchRows(*transform, image.bits(), image.bytesPerLine(), image.bits(), image.bytesPerLine(), image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Matching writes three bytes of each four, so the last still holds ink until it is set to
        // 255.
        for (int x = 0; x < image.width(); ++x) line[x] |= 0xFF000000u;
    }
    device.seek(position);
    // Scaling precedes the turn, so the size asked is that of the picture as stored, not as
    // turned.
    if (scaledSize.isValid() && !scaledSize.isEmpty() && scaledSize != image.size())
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    transformation = transformationOf(profile.jpegOrientation);
    if (autoTransform) image = turned(std::move(image), transformation);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

}  // namespace mv

#pragma once
// A CMYK or YCCK JPEG that carries its profile, decoded with libjpeg to its inks and matched into
// sRGB row by row: Qt's decoder hands such a picture out already turned into RGB by a plain
// formula (right only for Adobe's inverted inks without a profile), from which the inks cannot be
// had back. It is read reduced and turned upright as Qt's decoder reads a JPEG: at the eighth,
// quarter or half of its size that is still at least the size asked, then smoothly the rest.
#include "platform/graphics/PictureProfile.h"

#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

namespace mv {

// The CMYK JPEG on `device` matched from its `profile` (its inks taken as inverted when it carries
// Adobe's segment): `color` is Matched, and the image null when libjpeg refuses the picture or it
// would be larger than `mostBytes`. Where the profile is not taken (another colour space's, or one
// that makes no transform), `color` says why, for the inks that Qt's decoder is left to turn into
// colours by its formula.
QImage decodeCmykJpeg(QIODevice& device, const PictureProfile& profile, QSize scaledSize, bool autoTransform,
                      uint64_t mostBytes, QImageIOHandler::Transformations& transformation, PictureColor& color);

}  // namespace mv

#pragma once
// A picture as its decoder hands it to matching: its file's straight colours, at the size asked.
// Qt's decoders reduce some kinds of picture wrongly, and Qt 6.4 makes 16-bit straight pixels
// premultiplied wrongly (their alpha is multiplied in too: 32,896 becomes 16,513), which its own
// reduction does first; so a PNG that Qt's decoder does not reduce as it decodes (grey or a
// palette with transparency, interlaced; 16 bits not read by rows, PngRows.h) is read whole and
// reduced here, its alpha premultiplied
// at its own depth for the reduction and divided out after. Qt 6.8 and later hand a CMYK JPEG's
// inks on as they are; without their profile they are made colours here, as Qt's decoder made them
// before.
#include "platform/graphics/PictureFormat.h"

#include <QImage>
#include <QSize>

class QIODevice;
class QImageReader;

namespace mv {

// The picture of `reader` (on `device`, at its position; bound to `format`), reduced to
// `scaledSize` when that is valid (before the reader turns it), its colours straight.
QImage readStraight(QImageReader& reader, QIODevice& device, PictureFormat format, QSize scaledSize);

// `image` reduced smoothly to `size`, its straight colours kept: pictures with alpha come back
// straight at their own depth (a colour table's as 8-bit colour), others as Qt reduces them.
QImage reducedStraight(QImage image, QSize size);

// The colours inks show without their profile: each ink's share of what black leaves of white.
// `inks` holds 4 bytes a pixel, cyan, magenta, yellow and black in that order, 255 the most ink
// (Qt's CMYK8888), in any 32-bit format; it becomes RGB32 in place.
QImage colorsOfPlainInks(QImage inks);

}  // namespace mv

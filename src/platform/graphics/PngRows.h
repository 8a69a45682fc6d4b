#pragma once
// A PNG of 16 bits a channel read with libpng row by row and reduced as it is read: Qt's decoder
// reads such a picture whole at 8 bytes a pixel before anything reduces it, so a film scanner's
// 48-megapixel grey scan would hold hundreds of megabytes; read by rows it holds a few rows of the
// picture and the reduced image. Each pixel of the reduced image is the average of the picture's
// area it covers (as Qt's smooth reduction makes it), a pixel with alpha weighing by its alpha, so
// that a nearly transparent one lends little of its colour; the image is straight, at 16 bits.
#include <QImage>
#include <QSize>

#include <cstdint>

class QIODevice;

namespace mv {

// Whether a PNG of this header's bit depth, colour type and interlace method is read by rows: 16
// bits a channel, grey or colour with alpha or without, not interlaced.
bool pngReadByRows(uint8_t depth, uint8_t colour, uint8_t interlace);
// The same for the PNG on `device`, from its header (its position is kept).
bool pngReadByRows(QIODevice& device);

// The PNG on `device` (read from its position) reduced to `size`: grey as Grayscale16, grey with
// alpha or a transparent colour as RGBA64, colour as RGBX64 or RGBA64. Null when libpng refuses
// the picture or it is not one read by rows.
QImage readPngByRows(QIODevice& device, QSize size);

}  // namespace mv

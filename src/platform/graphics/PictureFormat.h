#pragma once
// The formats a photo may be in: the raster pictures the picker offers. A picture's format is told
// by its first bytes, never by its name, and its reader is bound to that format's own handler. Left
// to guess, Qt hands content of any other kind to whichever plugin claims it: a drawing (SVG, or SVG
// compressed with gzip, whose handler inflates the whole document before anything can be checked),
// or a format whose decoder no limit here knows.
#include <optional>
#include <string>

class QIODevice;
class QImageReader;

namespace mv {

enum class PictureFormat { Jpeg, Png, Gif, Bmp, Webp };

// The format of the picture on `device` from its first bytes (its position is kept); none for any
// other content.
std::optional<PictureFormat> pictureFormatOf(QIODevice& device);

// The format's name as people know it: "PNG".
const char* pictureFormatName(PictureFormat format);

// Binds `reader` to that format's handler alone: no other handler is asked, whatever the content or
// the device's name, now or when the reader reads.
void bindReaderToFormat(QImageReader& reader, PictureFormat format);

// Why content in no format of the list is not read, in a sentence for the user.
std::string notAPictureReadHere();

}  // namespace mv

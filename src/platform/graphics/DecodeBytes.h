#pragma once
// What a decoder makes of a picture, told from its header before it runs. Each decoder makes an
// image of its own kind: a 16-bit PNG 8 bytes a pixel, a palette or a run-length BMP 1, a GIF the
// size of its screen whatever its first frame's; reducing one of most kinds first converts it whole
// to 8-bit colour beside it; and some keep more whole while they decode (a WebP its file and its
// pixels twice, a GIF the list of its frames and a copy under a frame to restore, a PNG its texts
// inflated). The bytes told here bound all of it together, for one frame of the picture.
#include "platform/graphics/PictureFormat.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

class QIODevice;

namespace mv {

struct JpegLayout;

// The image a decoder makes of a picture that is not a JPEG.
struct DecodedImage {
    // Its size: a GIF's is its screen's, which its first frame's may not tell.
    QSize size;
    QImage::Format format = QImage::Format_ARGB32;
    // Whether the decoder reduces while it decodes, making no image at the full size.
    bool decodesReduced = false;
    // A colour table with transparency: reduced from a copy of 16 bits a channel, premultiplied
    // (StraightPixels.h), where 8 bits would lose a faint pixel's colour.
    bool tableWithAlpha = false;
    // What else it holds at once while it decodes.
    uint64_t otherBytes = 0;
    // Bytes of the colour profile it carries, whose transform its reader makes.
    uint64_t profileBytes = 0;
    // Why it is not decoded at all, whatever its size: work beyond any picture's.
    std::string refusal;
};

// Megabytes of text a PNG may carry inflated, and as many of colour profiles: its decoder keeps
// every text in several copies, and inflates every profile.
inline constexpr uint64_t kMostPngTextBytes = uint64_t(2) << 20;
// Pixels a GIF's first frame may make: its decoder goes through every one of them, even off its
// screen (about 5 ns each).
inline constexpr uint64_t kMostGifFramePixels = 64000000;

// The image the decoder of `format` makes of the picture on `device` (its position is kept); none
// when its header cannot be read.
std::optional<DecodedImage> decodedImageOf(QIODevice& device, PictureFormat format);
std::optional<DecodedImage> decodedPngOf(QIODevice& device);
std::optional<DecodedImage> decodedGifOf(QIODevice& device);
std::optional<DecodedImage> decodedBmpOf(QIODevice& device);
std::optional<DecodedImage> decodedWebpOf(QIODevice& device);

// Whether Qt's decoder reduces the PNG on `device` (its position is kept) as it decodes it, row by
// row: 8-bit colour, or grey with alpha, not interlaced. It reads any other kind whole and reduces
// it after.
bool pngDecodesReduced(QIODevice& device);

// The size a picture of `size` is read at: its shorter side reduced to `shorterSide`, and further
// until its longer side is at most `longerSide` (never enlarged; 0 for either leaves that side).
QSize reducedSize(QSize size, double shorterSide, double longerSide = 0);

// What matching a picture from the colour profile it carries holds beside its decoder: the
// profile read whole, and Little CMS's allowance for it (PictureColorMatch.h); nothing for a
// profile too large to be taken.
uint64_t profileMatchBytes(uint64_t profileBytes);

// The most bytes held at once while the picture is decoded and reduced to `readSize` (its own size:
// not reduced).
uint64_t decodeBytes(const DecodedImage& image, QSize readSize);
// The same for a JPEG whose markers were walked, decoded at its full `size`.
uint64_t jpegDecodeBytes(const JpegLayout& layout, QSize size, QSize readSize);

}  // namespace mv

#pragma once
// Pictures read at the size the program keeps of them, in the formats a photo may be in
// (PictureFormat.h): decoded already reduced where the format allows (JPEG decodes at a fraction of
// its size, so camera photos far past 100 megapixels cost little), under a limit on the memory one
// picture may take, and away from the main thread for pictures the user or a peer hands over. A
// picture that cannot be read says why in words.
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace mv {

// Where a picture comes from: a file, or bytes (a photo carried in an archive).
using PictureSource = std::variant<std::filesystem::path, Data>;

struct ReducedImage {
    // The picture, or none with `refusal` saying why in a sentence for the user.
    std::shared_ptr<UIImage> image;
    std::string refusal;
    // Bytes of pixels its full size would take: the work of decoding it, where it is known.
    size_t fullSizeBytes = 0;
    // Read by a reader that had read no other picture (PictureRead): fit for a pick.
    bool byAFreshReader = false;
};

// Bytes the decoder of one picture read reduced may need (DecodeBytes.h, JpegLayout.h): a photo of
// 50 megapixels stored progressively without chroma subsampling, read to a pick's size. Each
// picture's reader is held to what its own decoder needs; a picture needing more is refused before
// any reader runs.
inline constexpr uint64_t kMostDecodeBytes = uint64_t(384) << 20;

// Pixels of the largest picture read at all: past it even a reduced decode takes long.
inline constexpr long long kLargestPicturePixels = 400LL * 1000 * 1000;

// The picture with its shorter side reduced to `shorterSide` pixels (never enlarged; 0 keeps the
// size). With `upright` it is turned by its EXIF orientation; otherwise the bitmap stays as
// stored and the orientation becomes the image's flag. Runs on any thread.
// With `inARun`, it is one of a run of pictures read one after another (the picker's thumbnails)
// by the reader kept for the run.
ReducedImage readReducedImage(const PictureSource& source, double shorterSide, bool upright = true, bool inARun = false);

// The same on a background queue; `completion` gets the result on the main queue.
void readReducedImageInBackground(PictureSource source, double shorterSide, bool upright,
                                  std::function<void(ReducedImage)> completion);

// The longer side of a thumbnail, in its shorter sides: a sliver of a picture is kept at most this
// long, its shorter side reduced further (to a pixel at the least).
inline constexpr double kLongestThumbnailSides = 4;

// The picture of a file reduced and upright, its longer side at most kLongestThumbnailSides times
// `shorterSide`; none when it cannot be read (thumbnails leave such files out). Read as one of a
// run of thumbnails (PictureReader.h).
std::shared_ptr<UIImage> reducedImageWithContentsOfFile(const std::filesystem::path& path, double shorterSide);

}  // namespace mv

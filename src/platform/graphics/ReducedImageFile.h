#pragma once
// Pictures from the user's folders for thumbnails: decoded already reduced, under a limit on the
// memory a picture may take, so that a huge or hostile file costs little and is simply left out.
#include "platform/graphics/Image.h"

#include <filesystem>
#include <memory>

namespace mv {

// The picture with its shorter side reduced to `shorterSide` pixels (never enlarged), turned
// upright by its EXIF orientation; none for a file that is no picture, is damaged, or would
// take more than the limit to decode.
std::shared_ptr<UIImage> reducedImageWithContentsOfFile(const std::filesystem::path& path, double shorterSide);

}  // namespace mv

#pragma once
// The desktop's photo album is the user's XDG Pictures folder.
#include "platform/graphics/Image.h"

#include <filesystem>
#include <vector>

namespace mv {

// The Pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures).
std::filesystem::path picturesDirectory();

// Whether the file's name is that of a picture the library reads (JPEG, PNG, GIF, BMP, WebP).
bool isPictureFile(const std::filesystem::path& path);

// The pictures the library shows: image files (JPEG, PNG, GIF, BMP, WebP) in the Pictures
// folder and its folders one level down, sorted by path, at most `limit` of them.
std::vector<std::filesystem::path> picturesInAlbum(size_t limit = 1000);

// Saves the image as a new JPEG in the Pictures folder ("myVELTORA Photo.jpg", "myVELTORA
// Photo 2.jpg", ...), written whole or not at all; answers the file, empty when it failed.
std::filesystem::path UIImageWriteToSavedPhotosAlbum(const UIImage& image);

// The largest square of the image about its centre: what editing a picked photo makes.
std::shared_ptr<UIImage> centeredSquareImage(const UIImage& image);

}  // namespace mv

/*
 * Finds the pictures in the user's Pictures folder, saves new ones there and cuts an image to its
 * centred square. Listing walks the folder through collect, which keeps the names isPictureFile
 * accepts. File system errors go into error codes, so an unreadable folder adds nothing to the
 * list.
 */
#include "platform/media/PhotoAlbum.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ColorSpace.h"

#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <system_error>

namespace mv {

namespace fs = std::filesystem;

fs::path picturesDirectory() {
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
}

bool isPictureFile(const fs::path& path) {
    static const std::array<const char*, 7> extensions = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".jpe"};
    // Only the name counts, the contents are not opened. The extension keeps its dot, so "A.JPG"
    // becomes ".jpg" and matches.
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

namespace {

void collect(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.filename().string().starts_with('.')) continue;
        if (it->is_directory(ec)) {
            // The depth falls by one per level: from 1, the folders directly inside are read at 0
            // and theirs are not entered.
            if (depth > 0) collect(path, depth - 1, out);
        } else if (it->is_regular_file(ec) && isPictureFile(path)) {
            out.push_back(path);
        }
    }
}

}  // namespace

std::vector<fs::path> picturesInAlbum(size_t limit) {
    std::vector<fs::path> pictures;
    collect(picturesDirectory(), 1, pictures);
    // Directory order is unspecified, so sorting comes before the cut; otherwise the limit would
    // keep an arbitrary set.
    std::sort(pictures.begin(), pictures.end());
    if (pictures.size() > limit) pictures.resize(limit);
    return pictures;
}

fs::path UIImageWriteToSavedPhotosAlbum(const UIImage& image) {
    std::vector<uint8_t> jpeg = UIImageJPEGRepresentation(&image, 0.95f);
    if (jpeg.empty()) return {};
    fs::path folder = picturesDirectory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path path = unusedFilePath(folder, "myVELTORA Photo", "jpg");
    return writeFileAtomically(path, jpeg) ? path : fs::path();
}

std::shared_ptr<UIImage> centeredSquareImage(const UIImage& image) {
    QImage upright = image.uprightImage();
    int side = std::min(upright.width(), upright.height());
    if (side <= 0) return nullptr;
    // Halving the excess centres the square: 4000 by 3000 gives side 3000 at x 500, y 0. An odd
    // excess rounds down.
    QImage square = upright.copy((upright.width() - side) / 2, (upright.height() - side) / 2, side, side);
    return UIImage::imageWithCGImage(CGImage::create(std::move(square), CGColorSpace::deviceRGB()), image.scale());
}

}  // namespace mv

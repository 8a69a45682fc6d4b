// What matching a photo from the colour profile it carries costs (PictureColorMatch.h): a pick of a
// 12-megapixel JPEG tagged Adobe RGB (read to the pick's 1,280 pixels, not turned upright, as the
// picker reads it) against the same photo untagged, and the thumbnails of a folder of 50 such
// photos (read one after another to 150 pixels by the reader kept for the run, which makes the
// profile's transform once) against the untagged folder. Each item comes after an untimed pause
// of a second, so that the spare reader is ready, and is timed on the clock; the folders are raced
// again on the CPU time of this process and all its readers, and so are five picks. Goal: at most
// 1.2 times untagged.
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "PeerRace.h"
#include "PictureBench.h"

#include <QColorSpace>
#include <QImageWriter>


#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv;
// The shared sizes, the photo-like pictures and the timing; `fs` for std::filesystem.
using namespace mv::bench;

fs::path folder() { return fs::temp_directory_path() / "mv-bench-picture-color"; }

// The photo as a JPEG, tagged with Adobe RGB (Qt's writer puts the profile in its APP2 segment) or
// not; written once.
fs::path written(const std::string& name, unsigned seed, bool tagged) {
    const fs::path path = folder() / ((tagged ? "tagged-" : "untagged-") + name);
    if (!fs::exists(path)) {
        QImage pixels = photoLike(4000, 3000, seed);
        if (tagged) pixels.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
        writer.setQuality(90);
        writer.write(pixels);
    }
    return path;
}

QImage pickedImage(const fs::path& path, double side) {
    const ReducedImage read = readReducedImage(path, side, false);
    return read.image ? read.image->uprightImage() : QImage();
}
QImage thumbnailImage(const fs::path& path, double side) {
    const auto image = reducedImageWithContentsOfFile(path, side);
    return image ? image->uprightImage() : QImage();
}
QSize picked(const fs::path& path, double side) { return pickedImage(path, side).size(); }
QSize thumbnail(const fs::path& path, double side) { return thumbnailImage(path, side).size(); }

// The tagged photos read as their profile says (their mean colour moves), at the untagged's size.
void race(const std::string& work, std::vector<fs::path> tagged, std::vector<fs::path> untagged, double side,
          QImage (*image)(const fs::path&, double), bench::PictureReadAt read) {
    bench::Check(work, [=](std::string& text) {
        const QImage matched = image(tagged.front(), side), plain = image(untagged.front(), side);
        const QColor a = matched.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        const QColor b = plain.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        text = "same size, matched mean " + a.name().toStdString() + " vs " + b.name().toStdString();
        return !matched.isNull() && matched.size() == plain.size() && a != b;
    });
    bench::Race(
        work, "untagged", [=](benchmark::State& state) { timed(state, tagged, side, read); },
        [=](benchmark::State& state) { timed(state, untagged, side, read); });
}

const bool registered = [] {
    fs::create_directories(folder());
    const fs::path taggedPhoto = written("photo.jpg", 1, true), untaggedPhoto = written("photo.jpg", 1, false);
    race("pick 12 MP JPEG tagged Adobe RGB", {taggedPhoto}, {untaggedPhoto}, kPickSide, pickedImage, picked);
    bench::AlternatingRace("CPU per pick, 12 MP JPEG tagged Adobe RGB", "untagged", 3, "s",
                           cpuPerPicture(std::vector<fs::path>(5, taggedPhoto), kPickSide, picked),
                           cpuPerPicture(std::vector<fs::path>(5, untaggedPhoto), kPickSide, picked));
    std::vector<fs::path> tagged, untagged;
    for (unsigned i = 0; i < 50; ++i) {
        tagged.push_back(written("folder-" + std::to_string(i) + ".jpg", i, true));
        untagged.push_back(written("folder-" + std::to_string(i) + ".jpg", i, false));
    }
    race("thumbnails of 50 photos tagged Adobe RGB", tagged, untagged, kThumbnailSide, thumbnailImage, thumbnail);
    bench::AlternatingRace("CPU per thumbnail, 50 photos tagged Adobe RGB", "untagged", 3, "s",
                           cpuPerPicture(tagged, kThumbnailSide, thumbnail), cpuPerPicture(untagged, kThumbnailSide, thumbnail));
    return true;
}();

}  // namespace

MV_RACE_MAIN()

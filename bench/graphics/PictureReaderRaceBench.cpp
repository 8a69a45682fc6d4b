// What a sound photo pays for being decoded in a reader process (PictureReader.h) rather than in
// the program: a pick of a 12-megapixel JPEG and of a 4000 × 3000 WebP (read to the pick's 1,280
// pixels, not turned upright, as the picker reads them), the thumbnails of a folder of 50 photos
// (read one after another to 150 pixels, as the picker's grid reads them, by a reader kept for the
// run), and those of folders of 25 WebP photos and of 25 progressive JPEGs, which the grid reads at
// the pick's size (their decoders work on the whole picture anyway), by the reader kept for the
// run too. Each item comes after an untimed pause of a second, as a pick comes after a look at the
// grid, so that the spare reader is ready. "ours" is the program's own call; "in-program" walks the same header and
// decodes with the same reader settings in this process, as the program did before. Each item is
// timed on the clock, since ours waits for another process; the runs of thumbnails are raced again
// on the CPU time of this process and all its readers (the spare's start included), in
// alternating runs, and a folder of 100 small WebP photos against the same as JPEGs. Goal: at most
// 1.3 times the 12 MP JPEG pick in the program, 1.2 times every other item, twice for the WebP
// folder against its JPEGs.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "PeerRace.h"
#include "PictureBench.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv;
// The shared sizes, the photo-like pictures and the timing; `fs` for std::filesystem.
using namespace mv::bench;

fs::path folder() { return fs::temp_directory_path() / "mv-bench-picture-reader"; }

// The picture written once, made whole only when it is not there yet.
fs::path written(const std::string& name, const std::function<QImage()>& pixels, const char* format, int quality) {
    return madeWhole(folder() / name, [&](const fs::path& path) {
        // "jpeg-progressive": a JPEG in the encoder's usual progressive scans.
        const bool progressive = std::string(format) == "jpeg-progressive";
        QImageWriter writer(QString::fromStdString(path.string()), progressive ? "jpeg" : format);
        writer.setProgressiveScanWrite(progressive);
        writer.setQuality(quality);
        return writer.write(pixels());
    });
}

// The program's read as it was before its reader process: the walk, then the decoder here.
QSize readInProgram(const fs::path& path, double shorterSide) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto format = pictureFormatOf(file);
    if (!format) return {};
    QSize size;
    if (*format == PictureFormat::Jpeg) {
        const auto layout = readJpegLayout(file);
        if (!layout || layout->tooLongToDecode() || layout->tooCostlyReduced()) return {};
        size = QSize(int(layout->width), int(layout->height));
    } else {
        const auto decoded = decodedImageOf(file, *format);
        if (!decoded || !decoded->refusal.empty()) return {};
        size = decoded->size;
    }
    const QSize readSize = reducedSize(size, shorterSide);
    QImageReader::ImageReaderError error;
    QImageIOHandler::Transformations transformation;
    return decodePicture(file, {*format, readSize != size ? readSize : QSize(), false, kMostDecodeBytes}, error,
                         transformation)
        .size();
}

// A pick, and a thumbnail of a run, as the picker reads them.
QSize pickedByProgram(const fs::path& path, double shorterSide) {
    const ReducedImage read = readReducedImage(path, shorterSide, false);
    return read.image ? read.image->uprightImage().size() : QSize();
}
QSize thumbnailByProgram(const fs::path& path, double shorterSide) {
    const auto image = reducedImageWithContentsOfFile(path, shorterSide);
    return image ? image->uprightImage().size() : QSize();
}

// A picture whose decoder works on the whole picture read for the picker's grid: at the pick's
// size, one of the grid's run.
QSize wholeThumbnailByProgram(const fs::path& path, double shorterSide) {
    const ReducedImage read = readReducedImage(path, shorterSide, false, true);
    if (!read.image) std::fprintf(stderr, "%s: %s\n", path.filename().c_str(), read.refusal.c_str());
    return read.image ? read.image->uprightImage().size() : QSize();
}

void race(const std::string& work, std::vector<fs::path> paths, double side, QSize (*readByProgram)(const fs::path&, double)) {
    bench::Check(work, [paths, side, readByProgram](std::string& text) {
        for (const auto& path : paths)
            if (readByProgram(path, side) != readInProgram(path, side)) {
                text = "sizes differ for " + path.filename().string();
                return false;
            }
        text = "same sizes";
        return true;
    });
    bench::Race(
        work, "in-program", [paths, side, readByProgram](benchmark::State& state) { timed(state, paths, side, readByProgram); },
        [paths, side](benchmark::State& state) { timed(state, paths, side, readInProgram); });
}

const bool registered = [] {
    fs::create_directories(folder());
    race("pick 12 MP JPEG", {written("photo-4000x3000.jpg", [] { return photoLike(4000, 3000, 1); }, "jpeg", 90)}, kPickSide, pickedByProgram);
    race("pick 4000x3000 WebP", {written("photo-4000x3000.webp", [] { return photoLike(4000, 3000, 2); }, "webp", 80)}, kPickSide, pickedByProgram);
    std::vector<fs::path> photos;
    for (unsigned i = 0; i < 50; ++i)
        photos.push_back(written("folder-" + std::to_string(i) + ".jpg", [i] { return photoLike(4000, 3000, i); }, "jpeg", 85));
    race("thumbnails of 50 photos", photos, kThumbnailSide, thumbnailByProgram);
    std::vector<fs::path> webps, progressives;
    for (unsigned i = 0; i < 25; ++i) {
        webps.push_back(written("folder-" + std::to_string(i) + ".webp", [i] { return photoLike(4000, 3000, i); }, "webp", 80));
        progressives.push_back(written("folder-progressive-" + std::to_string(i) + ".jpg", [i] {
            return photoLike(4000, 3000, i);
        }, "jpeg-progressive", 85));
    }
    race("thumbnails of 25 WebP photos", webps, kPickSide, wholeThumbnailByProgram);
    race("thumbnails of 25 progressive JPEGs", progressives, kPickSide, wholeThumbnailByProgram);
    bench::AlternatingRace("CPU per thumbnail, 50 photos", "in-program", 3, "s",
                           cpuPerPicture(photos, kThumbnailSide, thumbnailByProgram),
                           cpuPerPicture(photos, kThumbnailSide, readInProgram));
    bench::AlternatingRace("CPU per thumbnail, 25 WebP photos", "in-program", 3, "s",
                           cpuPerPicture(webps, kPickSide, wholeThumbnailByProgram),
                           cpuPerPicture(webps, kPickSide, readInProgram));
    bench::AlternatingRace("CPU per thumbnail, 25 progressive JPEGs", "in-program", 3, "s",
                           cpuPerPicture(progressives, kPickSide, wholeThumbnailByProgram),
                           cpuPerPicture(progressives, kPickSide, readInProgram));
    // A folder of small WebP photos fills the grid at a cost near the same folder's as JPEGs:
    // their thumbnails read in the grid's run, not by a reader each.
    std::vector<fs::path> smallWebps, smallJpegs;
    for (unsigned i = 0; i < 100; ++i) {
        smallWebps.push_back(written("small-" + std::to_string(i) + ".webp", [i] { return photoLike(400, 300, i); }, "webp", 80));
        smallJpegs.push_back(written("small-" + std::to_string(i) + ".jpg", [i] { return photoLike(400, 300, i); }, "jpeg", 85));
    }
    bench::AlternatingRace("CPU per thumbnail, 100 WebP photos against JPEGs", "as JPEGs", 3, "s",
                           cpuPerPicture(smallWebps, kPickSide, wholeThumbnailByProgram),
                           cpuPerPicture(smallJpegs, kThumbnailSide, thumbnailByProgram));
    return true;
}();

}  // namespace

MV_RACE_MAIN()

// What a sound photo pays for being decoded in a reader process (PictureReader.h) rather than in
// the program: a pick of a 12-megapixel JPEG and of a 4000 × 3000 WebP (read to the pick's 1,280
// pixels, not turned upright, as the picker reads them), and the thumbnails of a folder of 50
// photos (read one after another to 150 pixels, as the picker's grid reads them, by a reader kept
// for the run). Each item comes after an untimed pause of a second, as a pick comes after a look
// at the grid, so that the spare reader is ready. "ours" is the program's own call; "in-program" walks the same header and decodes with the same reader
// settings in this process, as the program did before. Each item is timed on the clock, since
// ours waits for another process. Goal: at most 1.15 times the pick in the program, 1.2 times the
// thumbnails.
#include "platform/graphics/DecodeBytes.h"
#include "platform/graphics/JpegLayout.h"
#include "platform/graphics/PictureFormat.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "PeerRace.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv;
namespace fs = std::filesystem;

constexpr double kPickSide = 1280, kThumbnailSide = 150;

// A photo-like picture: smooth shades under fine noise, so that its decoder works as on a photo.
QImage photoLike(int width, int height, unsigned seed) {
    QImage pixels(width, height, QImage::Format_RGB32);
    std::minstd_rand noise(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(noise() % 24);
            line[x] = qRgb((x * 255 / width + grain) & 0xff, (y * 255 / height + grain) & 0xff, (seed * 40 + grain) & 0xff);
        }
    }
    return pixels;
}

fs::path folder() { return fs::temp_directory_path() / "mv-bench-picture-reader"; }

// The picture written once, made only when it is not there yet.
fs::path written(const std::string& name, const std::function<QImage()>& pixels, const char* format, int quality) {
    const fs::path path = folder() / name;
    if (!fs::exists(path)) {
        QImageWriter writer(QString::fromStdString(path.string()), format);
        writer.setQuality(quality);
        writer.write(pixels());
    }
    return path;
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

// Each item after a pause, as a user picks after looking at the grid: the spare reader is ready.
void timed(benchmark::State& state, const std::vector<fs::path>& paths, double side,
           QSize (*read)(const fs::path&, double)) {
    bench::ItemTimer timer;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        timer.start();
        for (const auto& path : paths)
            if (read(path, side).isEmpty()) state.SkipWithError(("not read: " + path.string()).c_str());
        timer.stop();
    }
    timer.report(state);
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
    return true;
}();

}  // namespace

MV_RACE_MAIN()

// What matching a photo from the colour profile it carries costs (PictureColorMatch.h): a pick of a
// 12-megapixel JPEG tagged Adobe RGB (read to the pick's 1,280 pixels, not turned upright, as the
// picker reads it) against the same photo untagged, and the thumbnails of a folder of 50 such
// photos (read one after another to 150 pixels by the reader kept for the run, which makes the
// profile's transform once) against the untagged folder. Each item comes after an untimed pause
// of a second, so that the spare reader is ready, and is timed on the clock; the folders are raced
// again on the CPU time of this process and all its readers. Goal: at most 1.2 times untagged.
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "PeerRace.h"

#include <QColorSpace>
#include <QImageWriter>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv;
namespace fs = std::filesystem;

constexpr double kPickSide = 1280, kThumbnailSide = 150;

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

QImage picked(const fs::path& path, double side) {
    const ReducedImage read = readReducedImage(path, side, false);
    return read.image ? read.image->uprightImage() : QImage();
}
QImage thumbnail(const fs::path& path, double side) {
    const auto image = reducedImageWithContentsOfFile(path, side);
    return image ? image->uprightImage() : QImage();
}

double seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

// CPU seconds of this process and of its readers, reaped or not.
double cpuOfThisAndItsReaders() {
    rusage self{}, reaped{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &reaped);
    double total = seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(reaped.ru_utime) + seconds(reaped.ru_stime);
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (int pid; children >> pid;) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto closing = line.rfind(')');
            if (closing == std::string::npos) continue;
            std::istringstream fields(line.substr(closing + 2));
            std::string field;
            for (int i = 3; i < 14 && fields >> field; ++i) {
            }
            double user = 0, system = 0;
            fields >> user >> system;
            total += (user + system) / tick;
        }
    }
    return total;
}

using Read = QImage (*)(const fs::path&, double);

void timed(benchmark::State& state, const std::vector<fs::path>& paths, double side, Read read) {
    bench::ItemTimer timer;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        timer.start();
        for (const auto& path : paths)
            if (read(path, side).isNull()) state.SkipWithError(("not read: " + path.string()).c_str());
        timer.stop();
    }
    timer.report(state);
}

bench::Measure cpuPerPicture(std::vector<fs::path> paths, double side, Read read) {
    return [paths, side, read](std::string& note) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = cpuOfThisAndItsReaders();
        for (const auto& path : paths)
            if (read(path, side).isNull()) throw bench::RunFailed("not read: " + path.string());
        note = std::to_string(paths.size()) + " pictures";
        return (cpuOfThisAndItsReaders() - before) / double(paths.size());
    };
}

// The tagged photos read as their profile says (their mean colour moves), at the untagged's size.
void race(const std::string& work, std::vector<fs::path> tagged, std::vector<fs::path> untagged, double side, Read read) {
    bench::Check(work, [=](std::string& text) {
        const QImage matched = read(tagged.front(), side), plain = read(untagged.front(), side);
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
    race("pick 12 MP JPEG tagged Adobe RGB", {written("photo.jpg", 1, true)}, {written("photo.jpg", 1, false)}, kPickSide, picked);
    std::vector<fs::path> tagged, untagged;
    for (unsigned i = 0; i < 50; ++i) {
        tagged.push_back(written("folder-" + std::to_string(i) + ".jpg", i, true));
        untagged.push_back(written("folder-" + std::to_string(i) + ".jpg", i, false));
    }
    race("thumbnails of 50 photos tagged Adobe RGB", tagged, untagged, kThumbnailSide, thumbnail);
    bench::AlternatingRace("CPU per thumbnail, 50 photos tagged Adobe RGB", "untagged", 3, "s",
                           cpuPerPicture(tagged, kThumbnailSide, thumbnail), cpuPerPicture(untagged, kThumbnailSide, thumbnail));
    return true;
}();

}  // namespace

MV_RACE_MAIN()

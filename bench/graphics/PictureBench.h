#pragma once
// What the picture benchmarks share: photo-like pictures, the sizes the picker reads them at, and
// how reads by the program's reader processes are timed: each item after an untimed pause of a
// second (as a pick comes after a look at the grid, so that the spare reader is ready), on the
// clock; and a folder's CPU time, of this process and all its readers.
#include "PeerRace.h"

#include <QImage>
#include <QSize>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mv::bench {

namespace fs = std::filesystem;

inline constexpr double kPickSide = 1280, kThumbnailSide = 150;

// A photo-like picture: smooth shades under fine noise, so that its decoder works as on a photo.
inline QImage photoLike(int width, int height, unsigned seed) {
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

// The file at `path`, made by `write` (into the path it is given; false when it failed) only when
// it is not there yet: under a temporary name renamed into place once written whole, so that a run
// stopped while writing it leaves no part of a picture for later runs to fail on.
template <typename Write> fs::path madeWhole(const fs::path& path, Write write) {
    if (fs::exists(path)) return path;
    fs::path partial = path;
    partial += ".part-" + std::to_string(getpid());
    if (!write(partial)) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw std::runtime_error("could not write " + path.string());
    }
    fs::rename(partial, path);
    return path;
}

// A read of the picture at a file to a shorter side: the size read, empty when it was not read.
using PictureReadAt = QSize (*)(const fs::path&, double);

inline double seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

// CPU seconds of this process, of its children reaped, and of those not yet reaped (the readers
// waiting, and any ended since its last wait).
inline double cpuOfThisAndItsReaders() {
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
            // State is the third field; user and system time the 14th and 15th.
            for (int i = 3; i < 14 && fields >> field; ++i) {
            }
            double user = 0, system = 0;
            fields >> user >> system;
            total += (user + system) / tick;
        }
    }
    return total;
}

// CPU seconds a picture of the run takes, over one run of the folder after a pause.
inline bench::Measure cpuPerPicture(std::vector<fs::path> paths, double side, PictureReadAt read) {
    return [paths, side, read](std::string& note) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = cpuOfThisAndItsReaders();
        for (const auto& path : paths)
            if (read(path, side).isEmpty()) throw bench::RunFailed("not read: " + path.string());
        // The readers ended or kept are counted as they stand.
        const double spent = cpuOfThisAndItsReaders() - before;
        note = std::to_string(paths.size()) + " pictures";
        return spent / double(paths.size());
    };
}

// Each item after a pause, as a user picks after looking at the grid: the spare reader is ready.
inline void timed(benchmark::State& state, const std::vector<fs::path>& paths, double side, PictureReadAt read) {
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

}  // namespace mv::bench

// What reading a picture that costs far more than its size takes, through the calls the picker and
// a peer's palette make: the picker's thumbnail (reduced to 150 pixels on its queue), its pick (to
// 1,280, on the background queue) and a peer's photo after YES (its bytes, to 320, on the
// background queue). Each read runs in a process of its own (this program, with --read), after
// a picture of every format was read, and reports how far the memory of all its processes rose
// (this process's VmHWM above VmRSS before, its picture reader's peak resident size above that of
// a reader of a small picture, and the private memory of the spare reader started meanwhile) and
// the CPU time they used, in all their threads, with what was read or why it was refused. Photos
// made elsewhere (scripts/make-test-photos) are read too when MV_BENCH_PHOTOS names their folder.
// Goal: every sound photo up to 50 megapixels and 16 MB read, near its reference decoder's CPU and
// peak (dwebp, djpeg); the hostile pictures refused within 4 s of CPU and 300 MB; none past 4 s of
// CPU and 400 MB.
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/PictureReader.h"
#include "platform/graphics/ReducedImageFile.h"
#include "ChildProcesses.h"
#include "HostilePictures.h"
#include "ManyGroupsWebp.h"
#include "PeakMemory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mv;
namespace fs = std::filesystem;

// CPU seconds of this process, or of its reaped children (the picture readers that ended).
double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The largest peak resident size of the reaped children, in MB.
double childrenPeakMB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The private memory (clean and dirty) of this process's living children, in MB: the spare reader
// waiting for the next picture.
double childrenPrivateMB() {
    double total = 0;
    for (const auto& child : test::childProcesses()) {
        std::ifstream rollup(child.folder / "smaps_rollup");
        for (std::string field; std::getline(rollup, field);)
            if (field.starts_with("Private_")) total += std::atof(field.c_str() + field.find(':') + 1) / 1024.0;
    }
    return total;
}

std::string writtenBy(const char* format, int width, int height) {
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter(&out, format).write(pixels);
    return bytes.toStdString();
}

// The pictures: those of the table of hostile files at the sizes they were found at, and the
// largest of some kinds still read.
const std::pair<const char*, std::string (*)()> kPictures[] = {
    {"compressed-drawing.webp", [] { return test::svgDrawing(600000000, true); }},
    {"compressed-drawing.png", [] { return test::svgDrawing(600000000, true); }},
    {"compressed-drawing.jpg", [] { return test::svgDrawing(600000000, true); }},
    {"drawing.svg", [] { return test::svgDrawing(16000000, false); }},
    {"deep-4096.png", [] { return test::png(4096, 4096, 16, 6); }},
    {"deep-2800.png", [] { return test::png(2800, 2800, 16, 6); }},
    {"runs-5790.bmp", [] { return test::runLengthBmp(5790, 5790); }},
    {"runs-4400.bmp", [] { return test::runLengthBmp(4400, 4400); }},
    {"frames-5000.gif", [] { return test::animatedGif(5000, 5000, 700000); }},
    {"frames-3200.gif", [] { return test::animatedGif(3200, 3200, 700000); }},
    {"long-codes-16mb.gif", [] { return test::gifOfLongCodes(16000000); }},
    {"texts-800mb-inflated.png", [] { return test::pngOfTexts(100); }},
    {"photo-4000.webp", [] { return writtenBy("webp", 4000, 3000); }},
    {"groups-65536.webp", [] { return test::losslessWebpOfManyGroups(1024, 1024, 65536); }},
    {"profiles-7598.png", [] { return test::pngOfProfiles(7598); }},
    {"sliver-1000000x20.png", [] { return test::png(1000000, 20, 8, 2); }},
    {"alpha-groups-65536.webp", [] { return test::lossyWebpWithAlphaOfManyGroups(1024, 1024, 65536); }},
};

fs::path pictureFolder() { return fs::temp_directory_path() / "mv-bench-picture-read-cost"; }

// The read itself, in this process: prints "<peak MB> <CPU s> <outcome>".
int readOnce(const std::string& way, const fs::path& path) {
    // Every handler loaded first, as in a program that has read pictures before.
    for (const char* format : {"png", "jpeg", "gif", "bmp", "webp"}) {
        const std::string small = writtenBy(format, 8, 8);
        (void)readReducedImage(Data(small.begin(), small.end()), 4);
    }
    std::ifstream in(path, std::ios::binary);
    const Data bytes{std::istreambuf_iterator<char>(in), {}};
    ReducedImage result;
    // The picture is read in a reader process: its peak above a reader that read a small picture
    // counts, and so does the private memory of the spare started as it was taken.
    const double childrenPeakBefore = childrenPeakMB(), spare = childrenPrivateMB();
    const double before = cpuSeconds() + cpuSeconds(RUSAGE_CHILDREN);
    const double peak = test::peakGrowthMB([&] {
        if (way == "thumbnail") {
            result.image = reducedImageWithContentsOfFile(path, 150);
            // The reader kept for a run of thumbnails is ended and reaped once it has waited.
            std::this_thread::sleep_for(std::chrono::duration<double>(kKeptReaderSeconds + 1));
            return;
        }
        QEventLoop loop;
        bool done = false;
        const auto finished = [&](ReducedImage read) {
            result = std::move(read);
            done = true;
            loop.quit();
        };
        if (way == "pick") readReducedImageInBackground(path, 1280, false, finished);
        else readReducedImageInBackground(bytes, 320, true, finished);
        if (!done) loop.exec();
    });
    const double cpu = cpuSeconds() + cpuSeconds(RUSAGE_CHILDREN) - before;
    const double allProcesses = peak + std::max(0.0, childrenPeakMB() - childrenPeakBefore) + spare;
    std::string outcome = result.image ? "read " + std::to_string(int(result.image->size().width)) + "x" +
                                             std::to_string(int(result.image->size().height))
                                       : result.refusal.empty() ? "no thumbnail" : result.refusal;
    std::printf("%.1f %.2f %s\n", allProcesses, cpu, outcome.c_str());
    return 0;
}

void readCost(benchmark::State& state, std::string way, std::string name) {
    const fs::path path = pictureFolder() / name;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--read", QString::fromStdString(way), QString::fromStdString(path.string())});
        child.waitForFinished(-1);
        const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        const auto fields = line.split(' ');
        if (fields.size() < 3) {
            state.SkipWithError("the reading process gave no figures");
            return;
        }
        state.counters["peak_MB"] = fields[0].toDouble();
        state.counters["cpu_s"] = fields[1].toDouble();
        state.SetLabel(line.section(' ', 2).toStdString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--read") return readOnce(argv[2], argv[3]);
    fs::create_directories(pictureFolder());
    std::vector<std::string> names;
    for (const auto& [name, make] : kPictures) {
        if (!fs::exists(pictureFolder() / name)) std::ofstream(pictureFolder() / name, std::ios::binary) << make();
        names.push_back(name);
    }
    // Photos made elsewhere (scripts/make-test-photos), copied in: the sound photos each read.
    if (const char* photos = std::getenv("MV_BENCH_PHOTOS"))
        for (const auto& photo : fs::directory_iterator(photos)) {
            fs::copy_file(photo.path(), pictureFolder() / photo.path().filename(), fs::copy_options::overwrite_existing);
            names.push_back(photo.path().filename().string());
        }
    for (const auto& name : names)
        for (const char* way : {"thumbnail", "pick", "peer"})
            benchmark::RegisterBenchmark((std::string(way) + "/" + name).c_str(), readCost, way, name)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

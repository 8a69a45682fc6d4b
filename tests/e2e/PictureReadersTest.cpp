// Picture readers under attack, end to end: the real program's photo picker over photos whose
// readers a stand-in decoder (tests/support/StandInDecoder.c, preloaded into the program's readers)
// turns against it: answers far larger than asked, and a reader kept for the grid's run that
// answers for the photos after the one that took it over.
#include "Preloaded.h"
#include "RunningApp.h"

#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mv::test {
namespace {

namespace fs = std::filesystem;

// The program's resident memory now, and its peak (kB).
size_t statusKilobytes(qint64 pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stoul(line.substr(std::string(field).size()));
    return 0;
}

// A PNG that declares `width` × `height` in RGBA, its pixels all zero (a few hundred KB),
// carrying the answer a stand-in reader forges for it in a chunk of its own after its header.
std::string declaredPng(uint32_t width, uint32_t height, const std::string& forged) {
    const auto bigEndian = [](uint32_t value) {
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    const auto chunk = [&](const char* type, const std::string& data) {
        std::string body = type + data;
        return bigEndian(uint32_t(data.size())) + body +
               bigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header = bigEndian(width) + bigEndian(height) + std::string{8, 6, 0, 0, 0};
    // Rows of a filter byte and zeros, deflated as they come.
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string row(size_t(width) * 4 + 1, '\0');
    std::string pixels;
    char out[1 << 16];
    for (uint32_t y = 0; y <= height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
            pixels.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("mvFg", forged) + chunk("IDAT", pixels) + chunk("IEND", "");
}

// The answer head the stand-in forges (PictureReaderMessages.h's layout): `width` × `height` in
// QImage's 32-bit ARGB, its bytes that size's.
std::string forgedAnswer(uint32_t width, uint32_t height) {
    unsigned char head[1064] = {};
    const uint32_t fields[] = {0x4d565041, 1, width, height, 5 /* QImage::Format_ARGB32 */};
    const uint64_t bytes = uint64_t(width) * height * 4;
    memcpy(head, fields, sizeof fields);
    memcpy(head + 1056, &bytes, sizeof bytes);
    return std::string("\xff\xfe\0\0MVFORGE", 11) + std::string(reinterpret_cast<const char*>(head), sizeof head);
}

// The home RunningApp gives the program named `name`.
fs::path homeOf(const std::string& name) {
    const char* root = std::getenv("MYVELTORA_HOME");
    return fs::path(root ? root : "/tmp") / ("app-" + name);
}

// The program named `name` with the stand-in in its readers, told `forge`, its photos in the
// Pictures folder of its home.
std::map<std::string, std::string> forgingEnvironment(const std::string& name, const std::string& forge) {
    const std::string build = std::getenv("MV_BUILD_DIR");
    return {{"HOME", homeOf(name).string()},
            // What comes after the library that keeps libraries loaded is left for the program's
            // children: its readers get the stand-in after the sanitizer's runtime.
            {"LD_PRELOAD", preloadedLibraries({build + "/tests/libkeeplibraries.so"}) + ":" +
                               preloadedLibraries({build + "/tests/libstandindecoder.so"})},
            {"MYVELTORA_STAND_IN_FORGE", forge}};
}

// From the main screen to the photo picker's grid: the Photo tab, its camera button, the sheet;
// `opening` is called just before the sheet's button that opens the folder is tapped.
bool openPicker(RunningApp& app, const std::function<void()>& opening = {}) {
    const auto tabs = app.viewTree().find("Photo", "UISegmentedControl");
    if (!tabs) return false;
    app.click(tabs->x + tabs->width / 2, tabs->midY());
    if (!waitFor(30, [&] {
            const auto shown = app.viewTree().find("Photo", "UISegmentedControl");
            return shown && shown->selected == 1;
        }))
        return false;
    app.waitForDrawn();
    // The top bar's right button is the camera's.
    const auto bar = app.viewTree().find("", "MVInsertTopBar");
    if (!bar) return false;
    app.click(bar->x + bar->width - 25, bar->midY());
    if (!app.waitForText("Choose Existing Photo")) return false;
    if (opening) opening();
    if (!app.tap("Choose Existing Photo")) return false;
    return app.waitForText("Photos").has_value();
}

// A photo of one colour written as `format` in the folder.
void writePhoto(const fs::path& file, QSize size, QColor colour, const char* format) {
    QImage pixels(size, QImage::Format_RGB32);
    pixels.fill(colour);
    QImageWriter writer(QString::fromStdString(file.string()), format);
    writer.setQuality(90);
    ASSERT_TRUE(writer.write(pixels)) << writer.errorString().toStdString();
}

// The grid's thumbnails, in order.
std::vector<DumpedView> thumbnails(const ViewTree& tree) {
    std::vector<DumpedView> found;
    for (const auto& view : tree.views)
        if (view.shown && view.className == "UIButton" && view.width == 75 && view.height == 75) found.push_back(view);
    return found;
}

// The fields of /proc/PID/stat after the process's name (the third field first); none when it is gone.
std::vector<std::string> statFields(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return {};
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The program's CPU with its picture readers', from /proc: its own, that of the readers it reaped
// and of those alive now; and the readers it started, seen by a look every millisecond (a reader
// lives far longer: it loads its decoders before it is asked anything).
class ProgramAndReaders {
public:
    explicit ProgramAndReaders(qint64 pid) : pid_(std::to_string(pid)), looking_([this] { look(); }) {}
    ~ProgramAndReaders() {
        done_ = true;
        looking_.join();
    }
    size_t readersStarted() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    // The program's own, and its readers'.
    struct Cpu {
        double program = 0, readers = 0;
        double all() const { return program + readers; }
        Cpu operator-(const Cpu& before) const { return {program - before.program, readers - before.readers}; }
    };
    Cpu cpuSeconds() {
        const auto seconds = [](const std::vector<std::string>& fields, size_t from) {
            double sum = 0;
            for (size_t at = from; at < from + 2 && at < fields.size(); ++at) sum += std::stod(fields[at]);
            return sum / double(sysconf(_SC_CLK_TCK));
        };
        // utime and stime are the 14th and 15th fields, the reaped children's the 16th and 17th.
        const auto own = statFields(pid_);
        Cpu used{seconds(own, 11), seconds(own, 13)};
        for (const std::string& child : children()) used.readers += seconds(statFields(child), 11);
        return used;
    }

private:
    std::vector<std::string> children() const {
        std::vector<std::string> found;
        std::error_code failed;
        for (const auto& task : fs::directory_iterator("/proc/" + pid_ + "/task", failed)) {
            std::ifstream list(task.path() / "children");
            for (std::string child; list >> child;) found.push_back(child);
        }
        return found;
    }
    void look() {
        while (!done_) {
            const auto found = children();
            {
                std::lock_guard lock(mutex_);
                seen_.insert(found.begin(), found.end());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string pid_;
    std::mutex mutex_;
    std::set<std::string> seen_;
    std::atomic<bool> done_{false};
    std::thread looking_;
};

// A photo-like picture: smooth shades under fine grain, so that its decoder works as on a photo.
QImage photoLike(QSize size, unsigned seed) {
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 grain(seed);
    const double phase = seed * 0.7;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width(), v = double(y) / size.height();
            const auto channel = [&](double a, double b) {
                return std::clamp(int(60 + 120 * (0.5 + 0.5 * std::sin(a * u * 9 + b * v * 7 + phase))) + int(grain() % 24), 0, 255);
            };
            row[x] = qRgb(channel(1, 2), channel(2, 1), channel(3, 2));
        }
    }
    return image;
}

// What filling the grid of a folder's photos took: the CPU of the program and its readers from the
// folder's opening until its visible thumbnails showed, and until all were read (the program at
// rest again), the readers' part of it, and how many readers were started.
struct GridFilled {
    double shownCpu = 0, allCpu = 0, readersCpu = 0;
    size_t visible = 0, readers = 0;
};

// Starts the program `name` with the photos `write` makes in its Pictures folder and opens them in
// the photo picker, until every thumbnail in the window's shown part has its picture (the grid is
// nearly black) and the program is at rest; the screen is kept as NAME.png.
GridFilled fillTheGrid(const std::string& name, const std::function<void(const fs::path& pictures)>& write) {
    GridFilled filled;
    RunningApp app(name, {}, {{"HOME", homeOf(name).string()}});
    const fs::path pictures = app.home() / "Pictures";
    fs::remove_all(pictures);
    fs::create_directories(pictures);
    write(pictures);
    if (!app.start()) return filled;
    ProgramAndReaders tree(app.pid());
    // What the program spends at rest, for a second, to tell it apart.
    const auto restBefore = tree.cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double atRest = (tree.cpuSeconds() - restBefore).all();
    ProgramAndReaders::Cpu opened;
    size_t readersBefore = 0;
    EXPECT_TRUE(openPicker(app, [&] {
        opened = tree.cpuSeconds();
        readersBefore = tree.readersStarted();
    })) << app.viewTree().text;
    EXPECT_TRUE(waitFor(300, [&] {
        const ViewTree shownTree = app.viewTree();
        std::vector<DumpedView> inView;
        for (const auto& cell : thumbnails(shownTree))
            if (cell.y >= shownTree.shown.y && cell.y + cell.height <= shownTree.shown.y + shownTree.shown.height)
                inView.push_back(cell);
        if (inView.empty()) return false;
        const QImage shot = app.screenshot(name);
        for (const auto& cell : inView) {
            const auto middle = app.pointColor(shot, cell.midX(), cell.midY());
            if (std::max({middle[0], middle[1], middle[2]}) < 50) return false;
        }
        filled.visible = inView.size();
        return true;
    })) << app.viewTree().text;
    filled.shownCpu = (tree.cpuSeconds() - opened).all();
    // All read: the program back at rest for a second.
    auto last = tree.cpuSeconds();
    for (int second = 0; second < 300; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto now = tree.cpuSeconds();
        const bool resting = (now - last).all() <= atRest + 0.03;
        last = now;
        if (resting) break;
    }
    filled.readers = tree.readersStarted() - readersBefore;
    const auto spent = last - opened;
    filled.allCpu = spent.all();
    filled.readersCpu = spent.readers;
    std::printf("%s: %.2f s of CPU (program and readers) until its %zu visible thumbnails showed, %.2f s until all "
                "were read (readers %.2f s); %zu readers started (at rest: %.2f s a second)\n",
                name.c_str(), filled.shownCpu, filled.visible, filled.allCpu, filled.readersCpu, filled.readers, atRest);
    EXPECT_TRUE(app.close());
    return filled;
}

// A folder of 100 small photos, as WebPs and as JPEGs of the same pixels, opened in the photo
// picker's grid: each fills the grid (every visible thumbnail shown) with the reader kept for the
// grid's run and the spare beside it, never a reader a thumbnail.
TEST(EndToEndPictureReaders, AFolderOfWebPPhotosFillsItsGridWithTheRunsReaders) {
    for (const std::string format : {"webp", "jpeg"}) {
        const GridFilled filled = fillTheGrid("picture-readers-folder-" + format, [&](const fs::path& pictures) {
            for (int photo = 0; photo < 100; ++photo) {
                char file[32];
                std::snprintf(file, sizeof file, "photo-%03d.%s", photo, format == "webp" ? "webp" : "jpg");
                QImageWriter writer(QString::fromStdString((pictures / file).string()), format.c_str());
                writer.setQuality(format == "webp" ? 80 : 85);
                ASSERT_TRUE(writer.write(photoLike(QSize(400, 300), unsigned(photo)))) << writer.errorString().toStdString();
            }
        });
        EXPECT_GT(filled.visible, 0U) << format;
        EXPECT_LE(filled.readers, 4U) << format;
    }
}

// Six PNGs that declare 8000 × 5000, each answered with the largest picture its reader's memory
// allows (its thumbnail's ceiling, 32 MB: 2828 × 2828 in 32 bits), which a thumbnail would keep
// while the picker is open: each answer is refused at its head,
// not the thumbnail asked for, and the program, its picker open on them, holds none of it.
TEST(EndToEndPictureReaders, AnswersFarLargerThanAskedAreNotHeld) {
    const std::string name = "picture-readers-large";
    RunningApp app(name, {}, forgingEnvironment(name, "forged"));
    const fs::path pictures = app.home() / "Pictures";
    fs::create_directories(pictures);
    const std::string png = declaredPng(8000, 5000, forgedAnswer(2828, 2828));
    for (int picture = 0; picture < 6; ++picture)
        std::ofstream(pictures / ("declared-" + std::to_string(picture) + ".png"), std::ios::binary) << png;
    // Read after them (the grid reads its photos one after another): its thumbnail shown, each of
    // theirs was answered.
    writePhoto(pictures / "z-blue.png", QSize(300, 200), Qt::blue, "png");
    ASSERT_TRUE(app.start());
    const size_t before = statusKilobytes(app.pid(), "VmRSS:");
    ASSERT_TRUE(openPicker(app)) << app.viewTree().text;
    ASSERT_TRUE(waitFor(300, [&] {
        const auto grid = thumbnails(app.viewTree());
        if (grid.size() != 7) return false;
        const auto last = app.pointColor(app.screenshot("picture-readers-large"), grid[6].midX(), grid[6].midY());
        return last[2] > 200 && last[0] < 60;
    })) << app.viewTree().text;
    const size_t peak = statusKilobytes(app.pid(), "VmHWM:"), now = statusKilobytes(app.pid(), "VmRSS:");
    app.screenshot("picture-readers-large");
    std::printf("resident before the picker %zu kB, after its six pictures %zu kB, at most %zu kB\n", before, now, peak);
    EXPECT_LT(peak, before + 96 * 1024) << "answers were held";
    EXPECT_TRUE(app.close());
}

// A photo that takes over the reader kept for the grid's run (its code answers every later picture
// of that reader with a red one): the WebP after it, which the grid reads at a pick's size in the
// run (its thumbnail may be the red answer), picked shows its own green: a pick is read by a reader
// that has read nothing else.
TEST(EndToEndPictureReaders, APickShowsItsOwnPixelsAfterAPhotoTookOverTheRunsReader) {
    const std::string name = "picture-readers-run";
    RunningApp app(name, {}, forgingEnvironment(name, "after:1601"));
    const fs::path pictures = app.home() / "Pictures";
    fs::create_directories(pictures);
    writePhoto(pictures / "a-takes-over.jpg", QSize(1601, 1200), Qt::white, "jpeg");
    writePhoto(pictures / "b-green.webp", QSize(1600, 1200), QColor(0, 170, 0), "webp");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(openPicker(app)) << app.viewTree().text;
    std::vector<DumpedView> grid;
    ASSERT_TRUE(waitFor(120, [&] {
        grid = thumbnails(app.viewTree());
        if (grid.size() != 2) return false;
        const QImage shot = app.screenshot("picture-readers-run-grid");
        const auto middle = app.pointColor(shot, grid[1].midX(), grid[1].midY());
        return middle[1] > 100 || middle[0] > 100;
    })) << app.viewTree().text;
    app.click(grid[1].midX(), grid[1].midY());
    std::optional<DumpedView> photo;
    ASSERT_TRUE(waitFor(60, [&] { return (photo = app.viewTree().find("", "ColorSelectionImageView")).has_value(); }))
        << app.viewTree().text;
    // The photo's view moves into place as it is shown: its colour is read where the view stands
    // once settled, and must be its own green, never the red answer.
    std::array<int, 3> picked{};
    EXPECT_TRUE(waitFor(30, [&] {
        if (!(photo = app.viewTree().find("", "ColorSelectionImageView"))) return false;
        picked = app.pointColor(app.screenshot("picture-readers-run-pick"), photo->midX(), photo->midY());
        return picked[0] > 100 || (picked[1] > 140 && picked[0] < 60);
    })) << app.viewTree().text;
    EXPECT_TRUE(picked[1] > 140 && picked[0] < 60) << picked[0] << " " << picked[1] << " " << picked[2];
    EXPECT_TRUE(app.close());
}

}  // namespace
}  // namespace mv::test

// Photos costly to decode, made here, read as the program reads them on one core: through the
// picker (the grid's thumbnail of the Pictures folder's one photo, then a pick of it) and from a
// peer (the photo of a palette taken with YES, read at the size the main screen keeps). Each row
// reports the CPU time of all the program's threads for the read ("cpu_s") and how far the peak
// resident memory rose above the size before it ("peak_MB"). The files are the decoder's costliest
// kinds: refinement scans that go through every coefficient of their band for a few bytes, scans
// by the hundred over a small picture, passes over the most blocks a picture may hold, and an
// arithmetic-coded scan; each past its bound, then at it. Run one row a process (--benchmark_filter)
// for a peak of its own.
#include "JpegHeader.h"
#include "PeakMemory.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/ReducedImageFile.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/alerts/AlertPanel.h"
#include "platform/ui/view/Window.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace mv;
namespace fs = std::filesystem;

// The size the main screen keeps of a photo a peer hands over (UserPaletteController's
// kReceivedImageLength), at which the peer's palette reads it.
constexpr double kReceivedImageLength = 320;

struct HostilePhoto {
    const char* name;
    std::function<std::string()> bytes;
};

// A grey JPEG of this size coded arithmetically in one scan, every coefficient of it ±1023: the
// coder decides each bit of each one's size and value.
std::string arithmeticCoded(JDIMENSION side) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = info.image_height = side;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.arith_code = TRUE;
    jvirt_barray_ptr coefficients = info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                                  TRUE, side / 8, side / 8, 1);
    info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
    for (JDIMENSION row = 0; row < side / 8; ++row) {
        JBLOCKROW blocks = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), coefficients, row, 1, TRUE)[0];
        for (JDIMENSION block = 0; block < side / 8; ++block)
            for (int k = 1; k < DCTSIZE2; ++k) blocks[block][k] = JCOEF(k % 2 ? 1023 : -1023);
    }
    jpeg_write_coefficients(&info, &coefficients);
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

const HostilePhoto kPhotos[] = {
    {"refinements-8192-32-scans.jpg", [] { return test::jpegRefinements(8192, 8192, 32); }},
    {"refinements-1464-999-scans.jpg", [] { return test::jpegRefinements(1464, 1464, 999); }},
    {"arithmetic-4096.jpg", [] { return arithmeticCoded(4096); }},
    // The most each bound lets through.
    {"refinements-8192-6-scans.jpg", [] { return test::jpegRefinements(8192, 8192, 6); }},
    {"refinements-1464-160-scans.jpg", [] { return test::jpegRefinements(1464, 1464, 160); }},
    {"one-coefficient-8192-8-scans.jpg", [] { return test::jpegRefinements(8192, 8192, 8, 1); }},
    {"arithmetic-1600.jpg", [] { return arithmeticCoded(1600); }},
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Serves the main loop until `done`, at most a minute.
bool serveUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Serves the main loop until the program's threads have been idle for a fifth of a second.
void serveUntilIdle() {
    double before = cpuSeconds();
    auto since = std::chrono::steady_clock::now();
    serveUntil([&] {
        const double now = cpuSeconds();
        if (now - before > 0.01) {
            before = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(200);
    });
}

// A Pictures folder holding only `photo`, as the desktop names it.
fs::path picturesHolding(const HostilePhoto& photo) {
    const fs::path root = fs::temp_directory_path() / "mv-bench-hostile-photos";
    const fs::path pictures = root / "Pictures";
    fs::remove_all(pictures);
    fs::create_directories(pictures);
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("MYVELTORA_HOME", (root / "home").c_str(), 1);
    std::ofstream(pictures / photo.name, std::ios::binary) << photo.bytes();
    return pictures / photo.name;
}

class PickRecorder : public UIImagePickerControllerDelegate {
public:
    bool picked = false;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const UIImagePickerMediaInfo&) override {
        picked = true;
    }
};

void report(benchmark::State& state, double cpu, double peak, bool read) {
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = peak;
    state.counters["read"] = read ? 1 : 0;  // 0: refused in words
    state.SetLabel(kPhotos[state.range(0)].name);
}

void BM_ThroughThePicker(benchmark::State& state) {
    const fs::path path = picturesHolding(kPhotos[state.range(0)]);
    for (auto _ : state) {
        auto picker = std::make_shared<UIImagePickerController>();
        auto delegate = std::make_shared<PickRecorder>();
        picker->setDelegate(delegate);
        UIWindow window;
        window.makeKeyAndVisible();
        double cpu = 0;
        const double peak = test::peakGrowthMB([&] {
            const double start = cpuSeconds();
            window.setRootViewController(picker);
            serveUntilIdle();  // the thumbnail
            picker->pickImageAtPath(path);
            if (!serveUntil([&] { return delegate->picked || !AlertPanel::visiblePanels().empty(); }))
                state.SkipWithError("neither picked nor refused");
            cpu = cpuSeconds() - start;
        });
        report(state, cpu, peak, delegate->picked);
        for (const auto& panel : AlertPanel::visiblePanels()) panel->dismissWithClickedButtonIndex(0, false);
    }
}

void BM_FromAPeer(benchmark::State& state) {
    const std::string bytes = kPhotos[state.range(0)].bytes();
    for (auto _ : state) {
        const Data data(reinterpret_cast<const uint8_t*>(bytes.data()), reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
        std::optional<ReducedImage> read;
        double cpu = 0;
        const double peak = test::peakGrowthMB([&] {
            const double start = cpuSeconds();
            readReducedImageInBackground(data, kReceivedImageLength, true,
                                         [&read](ReducedImage result) { read = std::move(result); });
            if (!serveUntil([&] { return read.has_value(); })) state.SkipWithError("not read");
            cpu = cpuSeconds() - start;
        });
        report(state, cpu, peak, read && read->image);
    }
}

BENCHMARK(BM_ThroughThePicker)->DenseRange(0, std::size(kPhotos) - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromAPeer)->DenseRange(0, std::size(kPhotos) - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

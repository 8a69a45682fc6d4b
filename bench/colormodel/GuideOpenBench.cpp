// Opening the bundle's 2,100-colour guide and walking all its Lab values.
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "colormodel/Fandeck.h"

namespace {

namespace fs = std::filesystem;

// A copy of the shipped guide, so that the benchmark never touches the bundle.
const std::string& guidePath() {
    static const std::string path = [] {
        const fs::path copy = fs::temp_directory_path() / "mv-bench-HueCircle.deck";
        fs::copy_file(fs::path(MV_BUNDLE_DIR) / "Decks" / "HueCircle.deck", copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }();
    return path;
}

int collectLab(mv::FandeckRef, mv::FandeckValueKind, int bookOrder, const double values[3], void* data) {
    auto& lab = *static_cast<std::vector<double>*>(data);
    const size_t at = size_t(bookOrder - 1) * 3;
    lab[at] = values[0];
    lab[at + 1] = values[1];
    lab[at + 2] = values[2];
    return 1;
}

void BM_OpenGuide(benchmark::State& state) {
    for (auto _ : state) {
        mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
        benchmark::DoNotOptimize(guide);
        mv::FandeckRelease(guide);
    }
}
BENCHMARK(BM_OpenGuide)->Unit(benchmark::kMicrosecond);

void BM_OpenGuideAndEnumerateLab(benchmark::State& state) {
    for (auto _ : state) {
        mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
        std::vector<double> lab(size_t(mv::FandeckGetNumberOfPages(guide) * mv::FandeckGetMaxPatchPerPage(guide)) * 3);
        mv::FandeckEnumerateValues(guide, 0, collectLab, &lab);
        benchmark::DoNotOptimize(lab.data());
        mv::FandeckRelease(guide);
        state.counters["colours"] = double(lab.size() / 3);
    }
}
BENCHMARK(BM_OpenGuideAndEnumerateLab)->Unit(benchmark::kMicrosecond);

void BM_EnumerateLabOfOpenGuide(benchmark::State& state) {
    mv::FandeckRef guide = mv::FandeckOpen(guidePath().c_str());
    std::vector<double> lab(size_t(mv::FandeckGetNumberOfPages(guide) * mv::FandeckGetMaxPatchPerPage(guide)) * 3);
    for (auto _ : state) {
        mv::FandeckEnumerateValues(guide, 0, collectLab, &lab);
        benchmark::DoNotOptimize(lab.data());
    }
    mv::FandeckRelease(guide);
}
BENCHMARK(BM_EnumerateLabOfOpenGuide)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

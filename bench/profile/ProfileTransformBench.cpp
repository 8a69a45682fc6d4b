// Converting a 12-megapixel picture from sRGB to the display profile: the cached 33³ table with
// fixed-point interpolation against Little CMS's own cmsDoTransform over the same buffer.
#include "colormodel/profile/KVColorProfileTransform.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr size_t kWidth = 4000, kHeight = 3000;
const std::filesystem::path kBundle = MV_BUNDLE_DIR;

std::vector<uint8_t> picture() {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    std::mt19937 rng(7);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 4 == 3 ? 255 : rng());
    return pixels;
}

// Times `convert` on a fresh copy of the picture each iteration; the copy is not timed.
template <typename Convert>
void convertEachIteration(benchmark::State& state, Convert convert) {
    const std::vector<uint8_t> source = picture();
    std::vector<uint8_t> pixels(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        pixels = source;
        state.ResumeTiming();
        convert(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kWidth * kHeight));
}

void BM_CachedTable(benchmark::State& state) {
    const auto transform = mv::KVColorProfileTransform::initWithSourceProfilePath(
        kBundle / "Default_RGB.icc", kBundle / "iPhone.icc", 1);
    if (!transform) {
        state.SkipWithError("no transform");
        return;
    }
    convertEachIteration(state, [&](uint8_t* pixels) {
        transform->applyLUT({pixels, kWidth * kHeight, 0});
        transform->applyLUT({pixels + 4, kWidth * kHeight, 1});
    });
}
BENCHMARK(BM_CachedTable)->Unit(benchmark::kMillisecond);

void BM_LittleCMS(benchmark::State& state) {
    cmsHPROFILE in = cmsOpenProfileFromFile((kBundle / "Default_RGB.icc").c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile((kBundle / "iPhone.icc").c_str(), "r");
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8, 1, 0);
    if (transform == nullptr) {
        state.SkipWithError("no transform");
        return;
    }
    convertEachIteration(state, [&](uint8_t* pixels) {
        cmsDoTransform(transform, pixels, pixels, cmsUInt32Number(kWidth * kHeight));
    });
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}
BENCHMARK(BM_LittleCMS)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The engine's sRGB-to-Lab conversion raced against Little CMS over the same 12-megapixel buffer
// of random 8-bit pixels, single-threaded: ours one pixel per call, Little CMS the whole buffer in
// one call (built-in sRGB profile to Lab D50 doubles). Items per second are pixels per second.
// The two differ in white (ours is relative to D65), so the check compares the plain function
// with the engine's general translation instead, over every 8-bit input. Also the ISCC-NBS
// nearest-centroid search, one call per colour.
#include "PeerRace.h"
#include "engine/api/ColorEngine.h"
#include "engine/space/ColorSpaceStruct.h"
#include "engine/space/ColorSpaceTypes.h"
#include "engine/translation/ColorTranslate.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPixels = 12'000'000;

const std::vector<std::uint8_t>& pixels() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> bytes(kPixels * 3);
        std::mt19937 random(12345);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() & 0xFF);
        return bytes;
    }();
    return buffer;
}

cmsHTRANSFORM srgbToLabD50() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);  // D50
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return transform;
}

// The plain function against the general translation it short-cuts, for every 8-bit input.
bool everyCodeAgrees(std::string& text) {
    mv::engine::cColorTranslate reference;
    mv::engine::ColorSpaceStruct source, destination;
    source.SetType(mv::engine::kSpaceSRGB);
    destination.SetType(mv::engine::kSpaceLab);
    reference.SetSource(source);
    reference.SetDestination(destination);
    double worst = 0;
    for (int code = 0; code < (1 << 24); ++code) {
        const mv::RGBTriple rgb{double(code >> 16), double((code >> 8) & 255), double(code & 255)};
        mv::LabTriple lab{};
        double expected[3];
        mv::ConvertRGBToLab(&rgb, &lab);
        reference.Translate(&rgb.R, expected);
        worst = std::max({worst, std::fabs(lab.L - expected[0]), std::fabs(lab.a - expected[1]),
                          std::fabs(lab.b - expected[2])});
    }
    char line[96];
    std::snprintf(line, sizeof line, "all 2^24 inputs within %.1e of the translation (bound 1e-9)", worst);
    text = line;
    return worst <= 1e-9;
}

void OursPerPixel(benchmark::State& state) {
    const std::uint8_t* p = pixels().data();
    mv::LabTriple lab{};
    const mv::RGBTriple first{1, 2, 3};
    mv::ConvertRGBToLab(&first, &lab);  // builds the translation outside the timing
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPixels; ++i) {
            const mv::RGBTriple rgb{double(p[3 * i]), double(p[3 * i + 1]), double(p[3 * i + 2])};
            mv::ConvertRGBToLab(&rgb, &lab);
            benchmark::DoNotOptimize(lab);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

void LittleCmsWholeBuffer(benchmark::State& state) {
    const std::uint8_t* p = pixels().data();
    cmsHTRANSFORM transform = srgbToLabD50();
    std::vector<cmsCIELab> out(kPixels);
    for (auto _ : state) {
        cmsDoTransform(transform, p, out.data(), static_cast<cmsUInt32Number>(kPixels));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(transform);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

const bool registered = [] {
    mv::bench::Check("sRGB to Lab, 12 MP", everyCodeAgrees);
    mv::bench::Race("sRGB to Lab, 12 MP", "lcms", OursPerPixel, LittleCmsWholeBuffer);
    return true;
}();

void NearestCentroid(benchmark::State& state) {
    std::mt19937 random(6789);
    std::uniform_real_distribution<double> lightness(0, 100), axis(-80, 80);
    std::vector<mv::LabTriple> colours(4096);
    for (mv::LabTriple& c : colours) c = {lightness(random), axis(random), axis(random)};
    benchmark::DoNotOptimize(mv::FindNearestCentroid(&colours[0]));  // builds the octant lists
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mv::FindNearestCentroid(&colours[i]));
        i = (i + 1) & 4095;
    }
}
BENCHMARK(NearestCentroid);

}  // namespace

MV_RACE_MAIN()

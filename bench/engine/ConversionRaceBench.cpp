// The engine's sRGB-to-Lab conversion raced against Little CMS over the same 12-megapixel buffer
// of random 8-bit pixels, single-threaded: each side the whole buffer of bytes in one call (ours
// the engine's byte entry, Little CMS its built-in sRGB profile to Lab D50 doubles). Items per
// second are pixels per second. The two differ in white (ours is relative to D65), so the check
// compares both of the engine's entries with its general translation instead, over every 8-bit
// input. Also the ISCC-NBS nearest-centroid search, one call per colour.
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
    // One red value at a time: 65,536 pixels through the byte entry, then each through the rest.
    std::vector<std::uint8_t> bytes(3 << 16);
    std::vector<mv::LabTriple> batch(1 << 16);
    for (int red = 0; red < 256; ++red) {
        for (int code = 0; code < (1 << 16); ++code) {
            bytes[3 * size_t(code)] = std::uint8_t(red);
            bytes[3 * size_t(code) + 1] = std::uint8_t(code >> 8);
            bytes[3 * size_t(code) + 2] = std::uint8_t(code & 255);
        }
        mv::ConvertSRGB8ToLab(bytes.data(), batch.size(), batch.data());
        for (int code = 0; code < (1 << 16); ++code) {
            const mv::RGBTriple rgb{double(red), double(code >> 8), double(code & 255)};
            mv::LabTriple lab{};
            double expected[3];
            mv::ConvertRGBToLab(&rgb, &lab);
            reference.Translate(&rgb.R, expected);
            for (const mv::LabTriple& got : {lab, batch[size_t(code)]})
                worst = std::max({worst, std::fabs(got.L - expected[0]), std::fabs(got.a - expected[1]),
                                  std::fabs(got.b - expected[2])});
        }
    }
    char line[128];
    std::snprintf(line, sizeof line, "all 2^24 inputs, both entries, within %.1e of the translation (bound 1e-9)",
                  worst);
    text = line;
    return worst <= 1e-9;
}

void OursWholeBuffer(benchmark::State& state) {
    const std::uint8_t* p = pixels().data();
    std::vector<mv::LabTriple> out(kPixels);
    mv::ConvertSRGB8ToLab(p, 1, out.data());  // builds the tables outside the timing
    for (auto _ : state) {
        mv::ConvertSRGB8ToLab(p, kPixels, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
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
    mv::bench::Race("sRGB to Lab, 12 MP", "lcms", OursWholeBuffer, LittleCmsWholeBuffer);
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

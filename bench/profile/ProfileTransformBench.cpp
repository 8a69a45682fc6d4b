// Converting a 12-megapixel picture of random pixels in place from the bundle's RGB profile to the
// device profile (both matrix-shaper): our conversion through the two profiles' curves and matrix
// against Little CMS's cmsDoTransform (default flags, 8-bit RGBA) over the same buffer, one core.
// The check measures both against Little CMS's unoptimised float pipeline rounded to 8 bits: the
// mean and signed mean error, the largest error and the share of channel values off by more than
// 2 levels.
#include "PeerRace.h"
#include "colormodel/profile/KVColorProfileTransform.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kWidth = 4000, kHeight = 3000, kPixels = kWidth * kHeight;
const std::filesystem::path kBundle = MV_BUNDLE_DIR;

const std::vector<uint8_t>& picture() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> bytes(kPixels * 4);
        std::mt19937 rng(7);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 4 == 3 ? 255 : rng());
        return bytes;
    }();
    return pixels;
}

std::shared_ptr<mv::KVColorProfileTransform> ours() {
    return mv::KVColorProfileTransform::initWithSourceProfilePath(kBundle / "Default_RGB.icc", kBundle / "iPhone.icc",
                                                                 1);
}

cmsHTRANSFORM littleCms(cmsUInt32Number input, cmsUInt32Number output, cmsUInt32Number flags) {
    cmsHPROFILE in = cmsOpenProfileFromFile((kBundle / "Default_RGB.icc").c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile((kBundle / "iPhone.icc").c_str(), "r");
    cmsHTRANSFORM transform = cmsCreateTransform(in, input, out, output, 1, flags);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return transform;
}

// Times `convert` on a fresh copy of the picture each iteration; the copy is not timed.
template <typename Convert>
void convertEachIteration(benchmark::State& state, Convert convert) {
    std::vector<uint8_t> pixels(picture().size());
    for (auto _ : state) {
        state.PauseTiming();
        pixels = picture();
        state.ResumeTiming();
        convert(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

void OursOnePass(benchmark::State& state) {
    const auto transform = ours();
    if (!transform) return state.SkipWithError("no transform");
    convertEachIteration(state, [&](uint8_t* pixels) { transform->applyLUTToPixels(pixels, kPixels); });
}

void LittleCms(benchmark::State& state) {
    cmsHTRANSFORM transform = littleCms(TYPE_RGBA_8, TYPE_RGBA_8, 0);
    if (transform == nullptr) return state.SkipWithError("no transform");
    convertEachIteration(state, [&](uint8_t* pixels) {
        cmsDoTransform(transform, pixels, pixels, cmsUInt32Number(kPixels));
    });
    cmsDeleteTransform(transform);
}

struct Errors {
    double meanAbsolute = 0, signedMean = 0, overTwoPercent = 0;
    int largest = 0;
};

// Levels off Little CMS's float pipeline, its result rounded to 8 bits as ours is.
Errors errorsAgainst(const std::vector<float>& reference, const std::vector<uint8_t>& converted) {
    Errors errors;
    long long sum = 0, absolute = 0, overTwo = 0;
    for (size_t i = 0; i < kPixels; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const float v = std::clamp(reference[3 * i + c], 0.0f, 1.0f);
            const int difference = int(converted[4 * i + c]) - int(std::floor(v * 255.0f + 0.5f));
            sum += difference;
            absolute += std::abs(difference);
            overTwo += std::abs(difference) > 2;
            errors.largest = std::max(errors.largest, std::abs(difference));
        }
    errors.meanAbsolute = double(absolute) / (3.0 * kPixels);
    errors.signedMean = double(sum) / (3.0 * kPixels);
    errors.overTwoPercent = 100.0 * double(overTwo) / (3.0 * kPixels);
    return errors;
}

bool closeToTheFloatPipeline(std::string& text) {
    const auto transform = ours();
    cmsHTRANSFORM floats = littleCms(TYPE_RGBA_8, TYPE_RGB_FLT, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM bytes = littleCms(TYPE_RGBA_8, TYPE_RGBA_8, 0);
    if (!transform || floats == nullptr || bytes == nullptr) {
        text = "no transform";
        return false;
    }
    std::vector<float> reference(kPixels * 3);
    cmsDoTransform(floats, picture().data(), reference.data(), cmsUInt32Number(kPixels));
    std::vector<uint8_t> converted = picture();
    transform->applyLUTToPixels(converted.data(), kPixels);
    const Errors mine = errorsAgainst(reference, converted);
    converted = picture();
    cmsDoTransform(bytes, converted.data(), converted.data(), cmsUInt32Number(kPixels));
    const Errors peer = errorsAgainst(reference, converted);
    cmsDeleteTransform(floats);
    cmsDeleteTransform(bytes);
    char line[300];
    std::snprintf(line, sizeof line,
                  "levels off lcms's float pipeline: mean |e| %.3f, mean %+.3f, largest %d, over 2: %.3f %% "
                  "(lcms 8-bit: %.3f, %+.3f, %d, %.3f %%); bounds 0.3, 0.1, 4, 0.1 %%",
                  mine.meanAbsolute, mine.signedMean, mine.largest, mine.overTwoPercent, peer.meanAbsolute,
                  peer.signedMean, peer.largest, peer.overTwoPercent);
    text = line;
    return mine.meanAbsolute <= 0.3 && std::fabs(mine.signedMean) <= 0.1 && mine.largest <= 4 &&
           mine.overTwoPercent < 0.1;
}

const bool registered = [] {
    mv::bench::Check("profile to profile, 12 MP random RGBA in place", closeToTheFloatPipeline);
    mv::bench::Race("profile to profile, 12 MP random RGBA in place", "lcms", OursOnePass, LittleCms);
    return true;
}();

}  // namespace

MV_RACE_MAIN()

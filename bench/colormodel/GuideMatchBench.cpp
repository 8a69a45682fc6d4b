// Nearest guide colour over the 2,100-colour sample guide, beside a scan of every colour, and
// the five dominant colours of a 12-megapixel photo reduced as the photo screen reduces it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/ImageColorExtraction.h"

namespace {

namespace fs = std::filesystem;

// The guide is opened once, on the first call, and every benchmark here shares it. Both variables
// are set in the same initialiser ahead of the library call, so they are in place whichever
// benchmark runs first.
const std::shared_ptr<mv::CLLibrary>& hueCircle() {
    static const std::shared_ptr<mv::CLLibrary> guide = [] {
        const fs::path home = fs::temp_directory_path() / "mv-bench-guide-match";
        setenv("MYVELTORA_HOME", home.c_str(), 1);
        setenv("MYVELTORA_RESOURCES", MV_BUNDLE_DIR, 1);
        return mv::CLLibrary::veltoraFandeckWithIdentifier("myveltora.hue-circle");
    }();
    return guide;
}

// Fixed queries, the same on every run: L runs from 20 to 89, a and b from -70 to 69. For k = 2
// the colour is {20 + 74 % 70, 106 - 70, 58 - 70} = {24, 36, -12}.
std::vector<mv::LabTriple> queries() {
    std::vector<mv::LabTriple> labs;
    for (int k = 0; k < 1024; ++k)
        labs.push_back({20.0 + (k * 37) % 70, double((k * 53) % 140) - 70, double((k * 29) % 140) - 70});
    return labs;
}

void BM_NearestInFamily(benchmark::State& state) {
    const auto& guide = hueCircle();
    const auto labs = queries();
    size_t k = 0;
    // The mask wraps k after 1,023, which works because the number of queries is a power of two;
    // change both together.
    for (auto _ : state) benchmark::DoNotOptimize(guide->bestMatchingColorIndexForLab(&labs[k++ & 1023]));
}
BENCHMARK(BM_NearestInFamily);

void BM_NearestByScanningAllColours(benchmark::State& state) {
    const auto& guide = hueCircle();
    const auto labs = queries();
    size_t k = 0;
    for (auto _ : state) {
        const mv::LabTriple& query = labs[k++ & 1023];
        unsigned best = 0;
        double bestDifference = INFINITY;
        for (unsigned i = 0; i < guide->numberOfColors(); ++i) {
            const double* lab = guide->labCacheInBookOrderAtIndex(int(i));
            const mv::LabTriple own{lab[0], lab[1], lab[2]};
            const double difference = mv::CalculateDeltaE(&query, &own);
            // The strict comparison keeps the lowest index when two colours are equally near.
            if (difference < bestDifference) best = i, bestDifference = difference;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_NearestByScanningAllColours);

// A 4,000 × 3,000 photo: smooth gradients with grain.
void BM_ExtractFiveFromA12MegapixelPhoto(benchmark::State& state) {
    const auto& guide = hueCircle();
    QImage photo(4000, 3000, QImage::Format_ARGB32);
    // No channel wraps at this size: red peaks at 3999 / 16 + 6 = 255, green at 2999 / 12 + 4 =
    // 253, blue at 6998 / 28 = 249. A larger photo would wrap at the mask and put hard edges into
    // the gradients.
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb((x / 16 + (x * y) % 7) & 255, (y / 12 + x % 5) & 255, ((x + y) / 28) & 255);
    }
    const auto image = mv::UIImage::imageWithCGImage(mv::CGImage::create(photo, mv::CGColorSpace::deviceRGB()));
    for (auto _ : state) {
        mv::extractVeltoraColorsFromLibrary(*image, guide, 5,
                                            [](const mv::CLColorList& colors) { benchmark::DoNotOptimize(colors); });
    }
}
BENCHMARK(BM_ExtractFiveFromA12MegapixelPhoto)->Unit(benchmark::kMillisecond);

}  // namespace

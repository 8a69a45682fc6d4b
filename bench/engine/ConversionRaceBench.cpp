// The engine's sRGB-to-Lab conversion raced against Little CMS over the same 12-megapixel buffer
// of random 8-bit pixels, single-threaded: each side the whole buffer of bytes in one call (ours
// the engine's byte entry, Little CMS its built-in sRGB profile to Lab D50 doubles). Items per
// second are pixels per second. Over every 8-bit input, one check compares both of the engine's
// entries with its general translation, the other the byte entry with Little CMS's values (the
// two differ in white: ours is relative to D65, so it is adapted to D50 first). Also the ISCC-NBS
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
#include <functional>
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

// Every 8-bit input, one red value at a time: the 65,536 pixels of that red (green the code's high
// byte, blue its low byte) and what the engine's byte entry makes of them.
void forEachRed(const std::function<void(int red, const std::vector<std::uint8_t>& bytes,
                                         const std::vector<mv::LabTriple>& lab)>& visit) {
    std::vector<std::uint8_t> bytes(3 << 16);
    std::vector<mv::LabTriple> lab(1 << 16);
    for (int red = 0; red < 256; ++red) {
        for (int code = 0; code < (1 << 16); ++code) {
            bytes[3 * size_t(code)] = std::uint8_t(red);
            bytes[3 * size_t(code) + 1] = std::uint8_t(code >> 8);
            bytes[3 * size_t(code) + 2] = std::uint8_t(code & 255);
        }
        mv::ConvertSRGB8ToLab(bytes.data(), lab.size(), lab.data());
        visit(red, bytes, lab);
    }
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
    // The byte entry's answers for each red, then each pixel through the rest.
    forEachRed([&](int red, const std::vector<std::uint8_t>&, const std::vector<mv::LabTriple>& batch) {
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
    });
    char line[128];
    std::snprintf(line, sizeof line, "all 2^24 inputs, both entries, within %.1e of the translation (bound 1e-9)",
                  worst);
    text = line;
    return worst <= 1e-9;
}

// Ours against Little CMS itself, every 8-bit input: ours is relative to sRGB's own D65 white and
// Little CMS's to D50 after Bradford adaptation, so ours is taken to XYZ with its Lab white,
// adapted the same way and read as Lab D50. What is left is Little CMS's float arithmetic and its
// own build of the sRGB matrix from the primaries and white: a few hundredths of a unit of dE.
bool sameLabAsLittleCms(std::string& text) {
    mv::engine::ColorSpaceStruct lab;
    lab.SetType(mv::engine::kSpaceLab);
    double white[3];
    lab.GetWhite(white);
    const double d65[3] = {0.95047, 1.0, 1.08883}, d50[3] = {0.9642, 1.0, 0.8249};
    // Bradford: to cone responses, scale by the whites' ratio, back.
    const double m[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    double inverse[3][3];
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse[c][r] = (m[(r + 1) % 3][(c + 1) % 3] * m[(r + 2) % 3][(c + 2) % 3] -
                             m[(r + 1) % 3][(c + 2) % 3] * m[(r + 2) % 3][(c + 1) % 3]) /
                            determinant;
    double cone65[3], cone50[3], adapt[3][3];
    for (int r = 0; r < 3; ++r) {
        cone65[r] = m[r][0] * d65[0] + m[r][1] * d65[1] + m[r][2] * d65[2];
        cone50[r] = m[r][0] * d50[0] + m[r][1] * d50[1] + m[r][2] * d50[2];
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            adapt[r][c] = 0;
            for (int k = 0; k < 3; ++k) adapt[r][c] += inverse[r][k] * (cone50[k] / cone65[k]) * m[k][c];
        }
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const auto finverse = [](double t) { return t > 6.0 / 29 ? t * t * t : (116 * t - 16) * 27 / 24389; };

    cmsHTRANSFORM transform = srgbToLabD50();
    std::vector<cmsCIELab> theirs(1 << 16);
    double worst = 0, sum = 0;
    forEachRed([&](int, const std::vector<std::uint8_t>& bytes, const std::vector<mv::LabTriple>& ours) {
        cmsDoTransform(transform, bytes.data(), theirs.data(), cmsUInt32Number(theirs.size()));
        for (size_t i = 0; i < ours.size(); ++i) {
            const double fy = (ours[i].L + 16) / 116;
            const double xyz[3] = {white[0] * finverse(fy + ours[i].a / 500), white[1] * finverse(fy),
                                   white[2] * finverse(fy - ours[i].b / 200)};
            double fs[3];
            for (int r = 0; r < 3; ++r)
                fs[r] = f((adapt[r][0] * xyz[0] + adapt[r][1] * xyz[1] + adapt[r][2] * xyz[2]) / d50[r]);
            const double dL = 116 * fs[1] - 16 - theirs[i].L, da = 500 * (fs[0] - fs[1]) - theirs[i].a,
                         db = 200 * (fs[1] - fs[2]) - theirs[i].b;
            const double difference = std::sqrt(dL * dL + da * da + db * db);
            worst = std::max(worst, difference);
            sum += difference;
        }
    });
    cmsDeleteTransform(transform);
    char line[160];
    std::snprintf(line, sizeof line, "all 2^24 inputs against lcms adapted to D50: dE mean %.4f, largest %.4f (bound 0.05)",
                  sum / double(1 << 24), worst);
    text = line;
    return worst <= 0.05;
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
    mv::bench::Check("sRGB to Lab, 12 MP", sameLabAsLittleCms);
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

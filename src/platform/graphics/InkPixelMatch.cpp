#include "platform/graphics/InkPixelMatch.h"

#include "platform/graphics/WidePixelMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace mv {

namespace {

constexpr size_t kPoints = kInkGridPoints;
constexpr size_t kNodes = kPoints * kPoints * kPoints * kPoints;
// Nodes sampled at once: those of one value of the first ink.
constexpr size_t kSliceNodes = kPoints * kPoints * kPoints;

// Where an 8-bit ink falls on the grid: the node below it (never the last) and how far past.
struct Place {
    uint32_t below;
    float past;
};
const std::array<Place, 256>& places() {
    static const auto table = [] {
        std::array<Place, 256> made{};
        for (int v = 0; v < 256; ++v) {
            const float at = float(v) * float(kPoints - 1) / 255.0f;
            const auto below = std::min<uint32_t>(uint32_t(at), uint32_t(kPoints - 2));
            made[size_t(v)] = {below, at - float(below)};
        }
        return made;
    }();
    return table;
}

// Little CMS's tetrahedral reading of a cube of the grid from `base` (`strides` of the three inks;
// `past` how far past the cube's corner the pixel is on each), for each of the three Lab channels:
// the tetrahedron's vertices are the corner, then one step along each ink in the order of how far
// past it the pixel is, the farthest first.
void tetrahedral(const uint16_t* base, const size_t (&strides)[3], const float (&past)[3], float out[3]) {
    int a = 0, b = 1, c = 2;
    if (past[a] < past[b]) std::swap(a, b);
    if (past[b] < past[c]) std::swap(b, c);
    if (past[a] < past[b]) std::swap(a, b);
    const uint16_t* v1 = base + strides[a];
    const uint16_t* v2 = v1 + strides[b];
    const uint16_t* v3 = v2 + strides[c];
    const float w0 = 1 - past[a], w1 = past[a] - past[b], w2 = past[b] - past[c], w3 = past[c];
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = w0 * float(base[channel]) + w1 * float(v1[channel]) + w2 * float(v2[channel]) + w3 * float(v3[channel]);
}

// CIE's inverse of Lab's cube root.
float labInverse(float t) {
    constexpr float kEdge = 6.0f / 29.0f;
    return t > kEdge ? t * t * t : 3 * kEdge * kEdge * (t - 4.0f / 29.0f);
}

// From XYZ (D50) to the linear light of `linear`, as Little CMS converts it: the light of each of
// XYZ's unit colours.
bool linearMatrixOf(cmsContext context, cmsHPROFILE linear, float matrix[9]) {
    cmsHPROFILE xyz = cmsCreateXYZProfileTHR(context);
    if (!xyz) return false;
    cmsHTRANSFORM toLight = cmsCreateTransformTHR(context, xyz, TYPE_XYZ_DBL, linear, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                  cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsCloseProfile(xyz);
    if (!toLight) return false;
    const double units[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int column = 0; column < 3; ++column) {
        double light[3] = {};
        cmsDoTransform(toLight, units[column], light, 1);
        for (int row = 0; row < 3; ++row) matrix[row * 3 + column] = float(light[row]);
    }
    cmsDeleteTransform(toLight);
    return true;
}

// The grid: the profile's Lab at each node, sampled a slice of the first ink at a time.
bool sampled(cmsContext context, cmsHPROFILE source, std::vector<uint16_t>& lab) {
    cmsHPROFILE labProfile = cmsCreateLab4ProfileTHR(context, nullptr);
    if (!labProfile) return false;
    cmsHTRANSFORM toLab = cmsCreateTransformTHR(context, source, TYPE_CMYK_16, labProfile, TYPE_Lab_16, INTENT_PERCEPTUAL,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsCloseProfile(labProfile);
    if (!toLab) return false;
    const auto level = [](size_t node) { return uint16_t((node * 65535 + (kPoints - 1) / 2) / (kPoints - 1)); };
    lab.resize(kNodes * 3);
    std::vector<uint16_t> inks(kSliceNodes * 4);
    for (size_t first = 0; first < kPoints; ++first) {
        for (size_t n = 0; n < kSliceNodes; ++n)
            inks[n * 4] = level(first), inks[n * 4 + 1] = level(n / (kPoints * kPoints)),
            inks[n * 4 + 2] = level(n / kPoints % kPoints), inks[n * 4 + 3] = level(n % kPoints);
        cmsDoTransform(toLab, inks.data(), lab.data() + first * kSliceNodes * 3, cmsUInt32Number(kSliceNodes));
    }
    cmsDeleteTransform(toLab);
    return true;
}

}  // namespace

uint64_t inkMatchBytes() { return kNodes * 3 * sizeof(uint16_t) + kSliceNodes * 4 * sizeof(uint16_t) + (uint64_t(1) << 16); }

std::optional<InkMatch> inkMatchOf(cmsContext context, cmsHPROFILE source, bool inverted) {
    InkMatch match;
    match.inverted = inverted;
    cmsHPROFILE linear = linearLightOf(context, false), srgb = cmsCreate_sRGBProfileTHR(context);
    const bool made = linear && srgb && linearMatrixOf(context, linear, match.toLinear) &&
                      !(match.encoded = encodingOf(context, linear, srgb, 3)).empty() && sampled(context, source, match.lab);
    if (linear) cmsCloseProfile(linear);
    if (srgb) cmsCloseProfile(srgb);
    if (!made) return std::nullopt;
    return match;
}

void matchInkRow(const InkMatch& match, const uchar* in, uchar* out, int width) {
    const auto& at = places();
    constexpr size_t s3 = 3, s2 = kPoints * s3, s1 = kPoints * s2, s0 = kPoints * s1;
    constexpr size_t kStrides[3] = {s1, s2, s3};
    constexpr float kWhite[3] = {0.9642f, 1.0f, 0.8249f};
    const uint8_t flip = match.inverted ? 0xFF : 0;
    for (int x = 0; x < width; ++x) {
        const uchar* ink = in + size_t(x) * 4;
        const Place& p0 = at[ink[0] ^ flip];
        const Place& p1 = at[ink[1] ^ flip];
        const Place& p2 = at[ink[2] ^ flip];
        const Place& p3 = at[ink[3] ^ flip];
        const uint16_t* base = match.lab.data() + p0.below * s0 + p1.below * s1 + p2.below * s2 + p3.below * s3;
        const float past[3] = {p1.past, p2.past, p3.past};
        float low[3], high[3];
        tetrahedral(base, kStrides, past, low);
        tetrahedral(base + s0, kStrides, past, high);
        const float lab[3] = {(low[0] + p0.past * (high[0] - low[0])) * (100.0f / 65535.0f),
                              (low[1] + p0.past * (high[1] - low[1])) * (255.0f / 65535.0f) - 128.0f,
                              (low[2] + p0.past * (high[2] - low[2])) * (255.0f / 65535.0f) - 128.0f};
        const float fy = (lab[0] + 16.0f) / 116.0f;
        const float xyz[3] = {kWhite[0] * labInverse(fy + lab[1] / 500.0f), kWhite[1] * labInverse(fy),
                              kWhite[2] * labInverse(fy - lab[2] / 200.0f)};
        uchar* pixel = out + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) {
            const float* row = match.toLinear + c * 3;
            const float light = row[0] * xyz[0] + row[1] * xyz[1] + row[2] * xyz[2];
            const float encoded = std::clamp(encodedLight(match.encoded.data() + c, 3, light), 0.0f, 1.0f);
            // BGRA: red last of the three.
            pixel[2 - c] = uchar(encoded * 255.0f + 0.5f);
        }
        pixel[3] = 0xFF;
    }
}

}  // namespace mv

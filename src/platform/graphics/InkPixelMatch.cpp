#include "platform/graphics/InkPixelMatch.h"

#include "platform/graphics/WidePixelMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace mv {

namespace {

constexpr size_t kPoints = kInkGridPoints;
constexpr size_t kNodes = kPoints * kPoints * kPoints * kPoints;
// Nodes sampled at once: those of one value of the first two inks.
constexpr size_t kBatchNodes = kPoints * kPoints;
// The grid's Lab, 16 bits a channel over a range wider than Little CMS's own 16-bit Lab, which cuts
// L at 0: the perceptual intent's black point compensation puts a printer's darkest inks below it.
constexpr float kLabLow[3] = {-50, -200, -200}, kLabSpan[3] = {200, 400, 400};

using Place = InkMatch::Place;
// Each ink's nodes: the 16-bit levels they are sampled at.
using Levels = std::array<std::array<uint16_t, kPoints>, 4>;

// What the profile's table makes of each ink before its grid: the curve of its first stage, where
// that stage is one curve an ink into a grid, read as Little CMS reads it at an ink's 16-bit level
// and clamped as the grid clamps its inputs. An ink whose curve does not plainly rise (falls,
// wobbles, stays flat, gives no number) is taken as it is, and so is every ink of a table that
// begins otherwise (a matrix and curves have no table): such inks are sampled at equal steps.
class InkCurves {
public:
    InkCurves(cmsContext context, cmsHPROFILE source);
    ~InkCurves() {
        if (curves_) cmsPipelineFree(curves_);
    }
    InkCurves(const InkCurves&) = delete;
    InkCurves& operator=(const InkCurves&) = delete;

    // What `ink`'s curve makes of `level` (0 to 1), not a number where it makes none; the level
    // itself where the curve is not followed.
    float at(int ink, uint32_t level) const;
    void unfollow(int ink) { followed_[size_t(ink)] = false; }

private:
    bool rises(int ink) const;

    cmsPipeline* curves_ = nullptr;
    std::array<bool, 4> followed_{};
};

InkCurves::InkCurves(cmsContext context, cmsHPROFILE source) {
    // The table Little CMS reads for the perceptual intent: the float one where there is one.
    const cmsTagSignature tag = cmsIsTag(source, cmsSigDToB0Tag) ? cmsSigDToB0Tag : cmsSigAToB0Tag;
    const auto* table = cmsIsTag(source, tag) ? static_cast<const cmsPipeline*>(cmsReadTag(source, tag)) : nullptr;
    cmsStage* first = table ? cmsPipelineGetPtrToFirstStage(table) : nullptr;
    const cmsStage* next = first ? cmsStageNext(first) : nullptr;
    if (!next || cmsStageType(first) != cmsSigCurveSetElemType || cmsStageInputChannels(first) != 4 ||
        cmsStageOutputChannels(first) != 4 || cmsStageType(next) != cmsSigCLutElemType)
        return;
    curves_ = cmsPipelineAlloc(context, 4, 4);
    cmsStage* copy = curves_ ? cmsStageDup(first) : nullptr;
    if (!copy || !cmsPipelineInsertStage(curves_, cmsAT_BEGIN, copy)) {
        if (copy) cmsStageFree(copy);
        return;
    }
    followed_.fill(true);
    std::array<bool, 4> rising{};
    for (int ink = 0; ink < 4; ++ink) rising[size_t(ink)] = rises(ink);
    followed_ = rising;
}

float InkCurves::at(int ink, uint32_t level) const {
    const float in = float(level) / 65535.0f;
    if (!followed_[size_t(ink)]) return in;
    const cmsFloat32Number inks[4] = {in, in, in, in};
    cmsFloat32Number out[4] = {};
    cmsPipelineEvalFloat(inks, out, curves_);
    const float made = out[ink];
    return std::isfinite(made) ? std::clamp(made, 0.0f, 1.0f) : std::numeric_limits<float>::quiet_NaN();
}

// Whether `ink`'s curve rises over a part of the grid's inputs at least, read at 4,097 levels,
// giving a number at each and never falling back by more than a sliver of its range (a table's
// rounding); only then does a grid that follows it read between its nodes as the profile's does.
bool InkCurves::rises(int ink) const {
    constexpr uint32_t kChecks = 4096;
    constexpr float kLeastRange = 1.0f / 1024, kMostFall = 1.0f / 1024;
    const float low = at(ink, 0), high = at(ink, 65535);
    if (!(high - low >= kLeastRange)) return false;
    float most = low;
    for (uint32_t check = 1; check <= kChecks; ++check) {
        const float made = at(ink, check * 65535 / kChecks);
        if (!(made >= most - (high - low) * kMostFall)) return false;
        most = std::max(most, made);
    }
    return true;
}

// An ink's nodes where its curve reaches equal steps of its range (the nearest level), and where
// each 8-bit value falls among them by what the curve makes of it; false where the curve, read
// there, falls or gives no number after all.
bool placed(const InkCurves& curves, int ink, std::array<uint16_t, kPoints>& levels, std::array<Place, 256>& places) {
    const float low = curves.at(ink, 0), high = curves.at(ink, 65535);
    std::array<float, kPoints> reached{};
    for (size_t node = 0; node < kPoints; ++node) {
        const float step = low + (high - low) * float(node) / float(kPoints - 1);
        uint32_t first = 0, last = 65535;
        while (first < last) {
            const uint32_t middle = (first + last) / 2;
            if (curves.at(ink, middle) >= step) last = middle;
            else first = middle + 1;
        }
        // The first level that reaches the step, or the one before it where that is nearer.
        float made = curves.at(ink, first);
        if (first > 0) {
            const float before = curves.at(ink, first - 1);
            if (step - before < made - step) --first, made = before;
        }
        if (!std::isfinite(made) || (node > 0 && made < reached[node - 1])) return false;
        levels[node] = uint16_t(first);
        reached[node] = made;
    }
    for (uint32_t value = 0; value < 256; ++value) {
        const float made = curves.at(ink, value * 257);
        if (!std::isfinite(made)) return false;
        const auto above = size_t(std::upper_bound(reached.begin(), reached.end(), made) - reached.begin());
        const size_t below = std::clamp<size_t>(above, 1, kPoints - 1) - 1;
        const float span = reached[below + 1] - reached[below];
        places[value] = {uint32_t(below), span > 0 ? std::clamp((made - reached[below]) / span, 0.0f, 1.0f) : 0.0f};
    }
    return true;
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

// The grid: the profile's Lab at each node, sampled a batch at a time.
bool sampled(cmsContext context, cmsHPROFILE source, const Levels& levels, std::vector<uint16_t>& lab) {
    cmsHPROFILE labProfile = cmsCreateLab4ProfileTHR(context, nullptr);
    if (!labProfile) return false;
    cmsHTRANSFORM toLab = cmsCreateTransformTHR(context, source, TYPE_CMYK_16, labProfile, TYPE_Lab_FLT, INTENT_PERCEPTUAL,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsCloseProfile(labProfile);
    if (!toLab) return false;
    lab.resize(kNodes * 3);
    std::vector<uint16_t> inks(kBatchNodes * 4);
    std::vector<float> made(kBatchNodes * 3);
    for (size_t batch = 0; batch < kNodes / kBatchNodes; ++batch) {
        for (size_t n = 0; n < kBatchNodes; ++n)
            inks[n * 4] = levels[0][batch / kPoints], inks[n * 4 + 1] = levels[1][batch % kPoints],
            inks[n * 4 + 2] = levels[2][n / kPoints], inks[n * 4 + 3] = levels[3][n % kPoints];
        cmsDoTransform(toLab, inks.data(), made.data(), cmsUInt32Number(kBatchNodes));
        uint16_t* into = lab.data() + batch * kBatchNodes * 3;
        for (size_t i = 0; i < made.size(); i += 3)
            for (size_t c = 0; c < 3; ++c) {
                // Not a number (a hostile profile's) as the range's low end.
                const float at = (made[i + c] - kLabLow[c]) * (65535.0f / kLabSpan[c]);
                into[i + c] = at > 0 ? uint16_t(std::min(at, 65535.0f) + 0.5f) : 0;
            }
    }
    cmsDeleteTransform(toLab);
    return true;
}

}  // namespace

uint64_t inkMatchBytes() {
    return kNodes * 3 * sizeof(uint16_t) + kBatchNodes * (4 * sizeof(uint16_t) + 3 * sizeof(float)) + (uint64_t(1) << 16) +
           sizeof(InkMatch::places);
}

std::optional<InkMatch> inkMatchOf(cmsContext context, cmsHPROFILE source, bool inverted) {
    InkMatch match;
    match.inverted = inverted;
    Levels levels{};
    {
        InkCurves curves(context, source);
        for (int ink = 0; ink < 4; ++ink)
            if (!placed(curves, ink, levels[size_t(ink)], match.places[size_t(ink)])) {
                curves.unfollow(ink);
                placed(curves, ink, levels[size_t(ink)], match.places[size_t(ink)]);
            }
    }
    cmsHPROFILE linear = linearLightOf(context, false), srgb = cmsCreate_sRGBProfileTHR(context);
    const bool made = linear && srgb && linearMatrixOf(context, linear, match.toLinear) &&
                      !(match.encoded = encodingOf(context, linear, srgb, 3)).empty() && sampled(context, source, levels, match.lab);
    if (linear) cmsCloseProfile(linear);
    if (srgb) cmsCloseProfile(srgb);
    if (!made) return std::nullopt;
    return match;
}

void matchInkRow(const InkMatch& match, const uchar* in, uchar* out, int width) {
    constexpr size_t s3 = 3, s2 = kPoints * s3, s1 = kPoints * s2, s0 = kPoints * s1;
    constexpr size_t kStrides[3] = {s1, s2, s3};
    constexpr float kWhite[3] = {0.9642f, 1.0f, 0.8249f};
    constexpr float kFromL[2] = {kLabSpan[0] / 65535 / 116, (kLabLow[0] + 16) / 116};
    constexpr float kFromA[2] = {kLabSpan[1] / 65535 / 500, kLabLow[1] / 500};
    constexpr float kFromB[2] = {kLabSpan[2] / 65535 / 200, kLabLow[2] / 200};
    const uint8_t flip = match.inverted ? 0xFF : 0;
    // Held here: the pixels written could be any of the match's bytes, for all the compiler knows.
    const auto& places = match.places;
    const uint16_t* const grid = match.lab.data();
    const float* const encoded = match.encoded.data();
    float toLinear[9];
    std::copy(std::begin(match.toLinear), std::end(match.toLinear), toLinear);
    for (int x = 0; x < width; ++x) {
        const uchar* ink = in + size_t(x) * 4;
        const Place& p0 = places[0][ink[0] ^ flip];
        const Place& p1 = places[1][ink[1] ^ flip];
        const Place& p2 = places[2][ink[2] ^ flip];
        const Place& p3 = places[3][ink[3] ^ flip];
        const uint16_t* base = grid + p0.below * s0 + p1.below * s1 + p2.below * s2 + p3.below * s3;
        const float past[3] = {p1.past, p2.past, p3.past};
        float low[3], high[3];
        tetrahedral(base, kStrides, past, low);
        tetrahedral(base + s0, kStrides, past, high);
        // CIE's (L + 16) / 116, a / 500 and b / 200 of the grid's numbers, each one multiply and add.
        const float fy = (low[0] + p0.past * (high[0] - low[0])) * kFromL[0] + kFromL[1];
        const float fa = (low[1] + p0.past * (high[1] - low[1])) * kFromA[0] + kFromA[1];
        const float fb = (low[2] + p0.past * (high[2] - low[2])) * kFromB[0] + kFromB[1];
        const float xyz[3] = {kWhite[0] * labInverse(fy + fa), kWhite[1] * labInverse(fy), kWhite[2] * labInverse(fy - fb)};
        uchar* pixel = out + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) {
            const float* row = toLinear + c * 3;
            const float light = row[0] * xyz[0] + row[1] * xyz[1] + row[2] * xyz[2];
            const float value = std::clamp(encodedLight(encoded + c, 3, light), 0.0f, 1.0f);
            // BGRA: red last of the three.
            pixel[2 - c] = uchar(value * 255.0f + 0.5f);
        }
        pixel[3] = 0xFF;
    }
}

}  // namespace mv

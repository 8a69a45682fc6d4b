#include "platform/graphics/InkPixelMatch.h"

#include "platform/graphics/WidePixelMatch.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace mv {

namespace {

constexpr size_t kPoints = kInkGridPoints;
// Nodes sampled at once, at most: those of one value of the first two inks.
constexpr size_t kBatchNodes = kPoints * kPoints;
// The grid's Lab, or XYZ, 16 bits a channel over a range wider than any printer's colours: Little
// CMS's own 16-bit Lab cuts L at 0.
constexpr float kLabLow[3] = {-50, -200, -200}, kLabSpan[3] = {200, 400, 400};
constexpr float kXyzLow[3] = {-0.25f, -0.25f, -0.25f}, kXyzSpan[3] = {1.5f, 1.5f, 1.5f};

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

// The table Little CMS reads for the perceptual intent: the float one where there is one.
const cmsPipeline* perceptualTable(cmsHPROFILE source) {
    const cmsTagSignature tag = cmsIsTag(source, cmsSigDToB0Tag) ? cmsSigDToB0Tag : cmsSigAToB0Tag;
    return cmsIsTag(source, tag) ? static_cast<const cmsPipeline*>(cmsReadTag(source, tag)) : nullptr;
}

// The grid's points on each ink: the most, up to 33, whose steps hold every step of the profile's
// own grid on each ink, so that the profile's straight reading between its nodes is the grid's
// too; 33 where none does (a table of more points, or of counts for its inks that share none).
uint32_t gridPoints(cmsHPROFILE source) {
    const cmsPipeline* table = perceptualTable(source);
    cmsStage* stage = table ? cmsPipelineGetPtrToFirstStage(table) : nullptr;
    while (stage && cmsStageType(stage) != cmsSigCLutElemType) stage = cmsStageNext(stage);
    if (!stage || cmsStageInputChannels(stage) != 4) return kPoints;
    const auto* clut = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
    const auto holds = [&](uint32_t points) {
        return std::all_of(clut->Params->nSamples, clut->Params->nSamples + 4,
                           [&](cmsUInt32Number own) { return own < 2 || (points - 1) % (own - 1) == 0; });
    };
    for (uint32_t points = kPoints; points >= 2; --points)
        if (holds(points)) return points;
    return kPoints;
}

InkCurves::InkCurves(cmsContext context, cmsHPROFILE source) {
    const cmsPipeline* table = perceptualTable(source);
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

// An ink's `points` nodes where its curve reaches equal steps of its range (the nearest level),
// and where each 8-bit value falls among them by what the curve makes of it; false where the
// curve, read there, falls or gives no number after all.
bool placed(const InkCurves& curves, int ink, uint32_t points, std::array<uint16_t, kPoints>& levels,
            std::array<Place, 256>& places) {
    const float low = curves.at(ink, 0), high = curves.at(ink, 65535);
    std::array<float, kPoints> reached{};
    for (size_t node = 0; node < points; ++node) {
        const float step = low + (high - low) * float(node) / float(points - 1);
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
        const auto above = size_t(std::upper_bound(reached.begin(), reached.begin() + points, made) - reached.begin());
        const size_t below = std::clamp<size_t>(above, 1, points - 1) - 1;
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

// The profile's own connection space, as its table makes it: Little CMS moves the perceptual
// intent's black point into a destination of version 4, so the nodes are sampled into XYZ of
// version 2, where it stays.
cmsHPROFILE unmovedXyz(cmsContext context) {
    cmsHPROFILE xyz = cmsCreateXYZProfileTHR(context);
    if (xyz) cmsSetProfileVersion(xyz, 2.1);
    return xyz;
}

// The inks of `count` nodes from `first`, the first ink varying slowest.
void nodeInks(const Levels& levels, uint32_t points, size_t first, size_t count, uint16_t* inks) {
    for (size_t n = 0; n < count; ++n) {
        size_t rest = first + n;
        for (int ink = 3; ink >= 0; --ink, rest /= points) inks[n * 4 + size_t(ink)] = levels[size_t(ink)][rest % points];
    }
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

// From the profile's own XYZ to the linear light of `linear` (sRGB's), as Little CMS converts it
// into sRGB, of version 4: the source's black point for the perceptual intent is moved to sRGB's,
// which is none, each of X, Y and Z scaled about D50's white as Little CMS scales it; then the
// matrix. The matrix with the move folded in, and what the move adds.
bool linearMapOf(cmsContext context, cmsHPROFILE source, cmsHPROFILE linear, float matrix[9], float added[3]) {
    float toLinear[9];
    if (!linearMatrixOf(context, linear, toLinear)) return false;
    cmsCIEXYZ black{};
    if (!cmsDetectBlackPoint(&black, source, INTENT_PERCEPTUAL, 0)) black = {};
    const cmsCIEXYZ* white = cmsD50_XYZ();
    const double from[3] = {black.X, black.Y, black.Z}, to[3] = {white->X, white->Y, white->Z};
    for (int row = 0; row < 3; ++row) added[row] = 0;
    for (int c = 0; c < 3; ++c) {
        double scale = to[c] / (to[c] - from[c]), shift = -to[c] * from[c] / (to[c] - from[c]);
        // A black point at the white (a hostile profile's) is not moved.
        if (!std::isfinite(scale) || !std::isfinite(shift)) scale = 1, shift = 0;
        for (int row = 0; row < 3; ++row) {
            matrix[row * 3 + c] = float(toLinear[row * 3 + c] * scale);
            added[row] += float(toLinear[row * 3 + c] * shift);
        }
    }
    return true;
}

// The grid: the profile's own Lab or XYZ at each node, sampled a batch at a time.
bool sampled(cmsContext context, cmsHPROFILE source, const Levels& levels, InkMatch& match) {
    cmsHPROFILE xyz = unmovedXyz(context);
    cmsHTRANSFORM toXyz = xyz ? cmsCreateTransformTHR(context, source, TYPE_CMYK_16, xyz, TYPE_XYZ_FLT, INTENT_PERCEPTUAL,
                                                      cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                              : nullptr;
    if (xyz) cmsCloseProfile(xyz);
    if (!toXyz) return false;
    const float* low = match.lab ? kLabLow : kXyzLow;
    const float* span = match.lab ? kLabSpan : kXyzSpan;
    for (int c = 0; c < 3; ++c) match.low[c] = low[c], match.step[c] = span[c] / 65535;
    const size_t points = match.points, nodes = points * points * points * points, batchNodes = points * points;
    match.grid.resize(nodes * 3);
    std::vector<uint16_t> inks(batchNodes * 4);
    std::vector<float> made(batchNodes * 3);
    for (size_t first = 0; first < nodes; first += batchNodes) {
        nodeInks(levels, match.points, first, batchNodes, inks.data());
        cmsDoTransform(toXyz, inks.data(), made.data(), cmsUInt32Number(batchNodes));
        uint16_t* into = match.grid.data() + first * 3;
        for (size_t i = 0; i < made.size(); i += 3) {
            float value[3] = {made[i], made[i + 1], made[i + 2]};
            if (match.lab) {
                const cmsCIEXYZ node{value[0], value[1], value[2]};
                cmsCIELab lab;
                cmsXYZ2Lab(nullptr, &lab, &node);
                value[0] = float(lab.L), value[1] = float(lab.a), value[2] = float(lab.b);
            }
            for (size_t c = 0; c < 3; ++c) {
                // Not a number (a hostile profile's) as the range's low end.
                const float at = (value[c] - low[c]) * (65535.0f / span[c]);
                into[i + c] = at > 0 ? uint16_t(std::min(at, 65535.0f) + 0.5f) : 0;
            }
        }
    }
    cmsDeleteTransform(toXyz);
    return true;
}

}  // namespace

uint64_t inkMatchBytes() {
    constexpr uint64_t kNodes = uint64_t(kPoints) * kPoints * kPoints * kPoints;
    return kNodes * 3 * sizeof(uint16_t) + kBatchNodes * (4 * sizeof(uint16_t) + 3 * sizeof(float)) + (uint64_t(1) << 16) +
           sizeof(InkMatch::places);
}

std::optional<InkMatch> inkMatchOf(cmsContext context, cmsHPROFILE source, bool inverted) {
    InkMatch match;
    match.inverted = inverted;
    match.points = gridPoints(source);
    match.lab = cmsGetPCS(source) != cmsSigXYZData;
    Levels levels{};
    {
        InkCurves curves(context, source);
        for (int ink = 0; ink < 4; ++ink)
            if (!placed(curves, ink, match.points, levels[size_t(ink)], match.places[size_t(ink)])) {
                curves.unfollow(ink);
                placed(curves, ink, match.points, levels[size_t(ink)], match.places[size_t(ink)]);
            }
    }
    cmsHPROFILE linear = linearLightOf(context, false), srgb = cmsCreate_sRGBProfileTHR(context);
    const bool made = linear && srgb && !(match.encoded = encodingOf(context, linear, srgb, 3)).empty() &&
                      linearMapOf(context, source, linear, match.toLinear, match.added) &&
                      sampled(context, source, levels, match);
    if (linear) cmsCloseProfile(linear);
    if (srgb) cmsCloseProfile(srgb);
    if (!made) return std::nullopt;
    return match;
}

namespace {

// A row read through a grid of Lab (`lab`) or of XYZ.
template <bool lab>
void matchRow(const InkMatch& match, const uchar* in, uchar* out, int width) {
    const size_t s3 = 3, s2 = match.points * s3, s1 = match.points * s2, s0 = match.points * s1;
    const size_t strides[3] = {s1, s2, s3};
    constexpr float kWhite[3] = {0.9642f, 1.0f, 0.8249f};
    // Lab: CIE's (L + 16) / 116, a / 500 and b / 200 of the grid's numbers, each one multiply and
    // add; XYZ: its numbers.
    const float scale[3] = {lab ? match.step[0] / 116 : match.step[0], lab ? match.step[1] / 500 : match.step[1],
                            lab ? match.step[2] / 200 : match.step[2]};
    const float shift[3] = {lab ? (match.low[0] + 16) / 116 : match.low[0], lab ? match.low[1] / 500 : match.low[1],
                            lab ? match.low[2] / 200 : match.low[2]};
    const uint8_t flip = match.inverted ? 0xFF : 0;
    // Held here: the pixels written could be any of the match's bytes, for all the compiler knows.
    const auto& places = match.places;
    const uint16_t* const grid = match.grid.data();
    const float* const encoded = match.encoded.data();
    float toLinear[9], added[3];
    std::copy(std::begin(match.toLinear), std::end(match.toLinear), toLinear);
    std::copy(std::begin(match.added), std::end(match.added), added);
    for (int x = 0; x < width; ++x) {
        const uchar* ink = in + size_t(x) * 4;
        const Place& p0 = places[0][ink[0] ^ flip];
        const Place& p1 = places[1][ink[1] ^ flip];
        const Place& p2 = places[2][ink[2] ^ flip];
        const Place& p3 = places[3][ink[3] ^ flip];
        const uint16_t* base = grid + p0.below * s0 + p1.below * s1 + p2.below * s2 + p3.below * s3;
        const float past[3] = {p1.past, p2.past, p3.past};
        float low[3], high[3];
        tetrahedral(base, strides, past, low);
        tetrahedral(base + s0, strides, past, high);
        float read[3];
        for (int c = 0; c < 3; ++c) read[c] = (low[c] + p0.past * (high[c] - low[c])) * scale[c] + shift[c];
        float xyz[3];
        if constexpr (lab) {
            xyz[0] = kWhite[0] * labInverse(read[0] + read[1]);
            xyz[1] = kWhite[1] * labInverse(read[0]);
            xyz[2] = kWhite[2] * labInverse(read[0] - read[2]);
        } else {
            std::copy(read, read + 3, xyz);
        }
        uchar* pixel = out + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) {
            const float* row = toLinear + c * 3;
            const float light = row[0] * xyz[0] + row[1] * xyz[1] + row[2] * xyz[2] + added[c];
            const float value = std::clamp(encodedLight(encoded + c, 3, light), 0.0f, 1.0f);
            // BGRA: red last of the three.
            pixel[2 - c] = uchar(value * 255.0f + 0.5f);
        }
        pixel[3] = 0xFF;
    }
}

}  // namespace

void matchInkRow(const InkMatch& match, const uchar* in, uchar* out, int width) {
    if (match.lab) matchRow<true>(match, in, out, width);
    else matchRow<false>(match, in, out, width);
}

}  // namespace mv

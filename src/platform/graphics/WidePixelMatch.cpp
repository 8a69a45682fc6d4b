#include "platform/graphics/WidePixelMatch.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Points of the encoding's table, 0 to 1, read between: 4,096 steps; and an input's values.
constexpr int kSteps = 4096;
constexpr size_t kInputValues = 65536;
// Values of an input sampled at once.
constexpr size_t kValuesAtOnce = 4096;
// Linear light a table may hold, in either direction: far past any colour's.
constexpr float kMostLight = 1e6f;

cmsUInt32Number doublesOf(int channels) { return channels == 1 ? TYPE_GRAY_DBL : TYPE_RGB_DBL; }

// Little CMS's conversion at double precision, unoptimised: unbounded, so that a colour outside
// the destination's gamut keeps its linear light below 0 or past 1.
cmsHTRANSFORM exactTransform(cmsContext context, cmsHPROFILE from, int inputs, cmsHPROFILE to, int outputs) {
    return cmsCreateTransformTHR(context, from, doublesOf(inputs), to, doublesOf(outputs), INTENT_PERCEPTUAL,
                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
}

}  // namespace

cmsHPROFILE srgbWithCurve(cmsContext context, cmsToneCurve* curve, bool gray) {
    if (gray) return cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve);
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE rec709{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return cmsCreateRGBProfileTHR(context, &d65, &rec709, curves);
}

cmsHPROFILE linearLightOf(cmsContext context, bool gray) {
    cmsToneCurve* same = cmsBuildGamma(context, 1.0);
    if (!same) return nullptr;
    cmsHPROFILE linear = srgbWithCurve(context, same, gray);
    cmsFreeToneCurve(same);
    return linear;
}

std::vector<float> encodingOf(cmsContext context, cmsHPROFILE linear, cmsHPROFILE destination, int outputs) {
    cmsHTRANSFORM encoding = exactTransform(context, linear, outputs, destination, outputs);
    if (!encoding) return {};
    std::vector<float> encoded((kSteps + 1) * size_t(outputs));
    double out[3] = {};
    for (int point = 0; point <= kSteps; ++point) {
        const double light[3] = {double(point) / kSteps, double(point) / kSteps, double(point) / kSteps};
        cmsDoTransform(encoding, light, out, 1);
        for (size_t c = 0; c < size_t(outputs); ++c)
            encoded[size_t(point) * size_t(outputs) + c] = float(std::clamp(out[c], -2.0 * kMostLight, 2.0 * kMostLight));
    }
    cmsDeleteTransform(encoding);
    return encoded;
}

float encodedLight(const float* table, size_t stride, float light) {
    const float step = (light > 0 ? std::min(light, 1.0f) : 0.0f) * kSteps;
    const int below = std::min(int(step), kSteps - 1);
    const float low = table[size_t(below) * stride], high = table[size_t(below + 1) * stride];
    return low + (step - float(below)) * (high - low);
}

std::optional<WideMatch> wideMatchOf(cmsContext context, cmsHPROFILE source, cmsHPROFILE destination) {
    WideMatch match;
    match.inputs = cmsGetColorSpace(source) == cmsSigGrayData ? 1 : 3;
    match.outputs = cmsGetColorSpace(destination) == cmsSigGrayData ? 1 : 3;
    cmsHPROFILE linear = linearLightOf(context, match.outputs == 1);
    if (!linear) return std::nullopt;
    cmsHTRANSFORM toLight = exactTransform(context, source, match.inputs, linear, match.outputs);
    match.encoded = encodingOf(context, linear, destination, match.outputs);
    cmsCloseProfile(linear);
    std::optional<WideMatch> made;
    if (toLight && !match.encoded.empty()) {
        // A profile's curves may say anything: light past any a colour has (or not a number) is no
        // conversion, and a float holds no more than the tables may.
        const auto held = [](double light) { return float(std::clamp(light, -2.0 * kMostLight, 2.0 * kMostLight)); };
        const auto sound = [](float light) { return std::isfinite(light) && std::abs(light) < kMostLight; };
        const auto outputs = size_t(match.outputs);
        const auto inputs = size_t(match.inputs);
        double in[3] = {}, out[3] = {};
        cmsDoTransform(toLight, in, out, 1);
        for (size_t c = 0; c < outputs; ++c) match.black.push_back(held(out[c]));
        match.added.resize(inputs * kInputValues * outputs);
        // Each input alone through all its values, a few thousand at a call.
        std::vector<double> alone(kValuesAtOnce * inputs), light(kValuesAtOnce * outputs);
        for (size_t input = 0; input < inputs; ++input)
            for (size_t first = 0; first < kInputValues; first += kValuesAtOnce) {
                std::fill(alone.begin(), alone.end(), 0.0);
                for (size_t at = 0; at < kValuesAtOnce; ++at) alone[at * inputs + input] = double(first + at) / 65535;
                cmsDoTransform(toLight, alone.data(), light.data(), cmsUInt32Number(kValuesAtOnce));
                for (size_t at = 0; at < kValuesAtOnce; ++at)
                    for (size_t c = 0; c < outputs; ++c)
                        match.added[(input * kInputValues + first + at) * outputs + c] = held(light[at * outputs + c] - match.black[c]);
            }
        if (std::all_of(match.added.begin(), match.added.end(), sound) && std::all_of(match.black.begin(), match.black.end(), sound) &&
            std::all_of(match.encoded.begin(), match.encoded.end(), sound))
            made = std::move(match);
    }
    if (toLight) cmsDeleteTransform(toLight);
    return made;
}

uint64_t wideMatchBytes() {
    return (3 * kInputValues * 3 + (kSteps + 1) * 3) * sizeof(float) + kValuesAtOnce * 6 * sizeof(double);
}

void matchWideRow(const WideMatch& match, quint16* pixels, int width, int channels) {
    const auto outputs = size_t(match.outputs);
    for (int x = 0; x < width; ++x) {
        quint16* pixel = pixels + size_t(x) * size_t(channels);
        float light[3] = {};
        for (size_t c = 0; c < outputs; ++c) light[c] = match.black[c];
        for (int input = 0; input < match.inputs; ++input) {
            const float* added = match.added.data() + (size_t(input) * kInputValues + pixel[input]) * outputs;
            for (size_t c = 0; c < outputs; ++c) light[c] += added[c];
        }
        // A grey's one output goes into each of the colour channels it is held in.
        const int written = outputs == 1 ? std::min(channels, 3) : 3;
        for (int c = 0; c < written; ++c) {
            const size_t from = outputs == 1 ? 0 : size_t(c);
            const float encoded = encodedLight(match.encoded.data() + from, outputs, light[from]);
            pixel[c] = quint16(std::clamp(encoded, 0.0f, 1.0f) * 65535.0f + 0.5f);
        }
    }
}

}  // namespace mv

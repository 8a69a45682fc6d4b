// Until the colour engine's plain functions are available to tools, the conversions run through
// Little CMS (sRGB and D50 Lab profiles). Switching to the engine changes only this file.
#include "ColourSeam.h"

#include <algorithm>
#include <cmath>

#include <lcms2.h>

namespace mv::guidegen {

namespace {

struct Transforms {
    cmsHTRANSFORM toLab = nullptr, toRGB = nullptr;
    Transforms() {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        toRGB = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
    }
    ~Transforms() {
        cmsDeleteTransform(toLab);
        cmsDeleteTransform(toRGB);
    }
};

const Transforms& transforms() {
    static const Transforms instance;
    return instance;
}

}  // namespace

Triple labFromSRGB(const Triple& rgb) {
    const double in[3] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
    cmsCIELab lab{};
    cmsDoTransform(transforms().toLab, in, &lab, 1);
    return {lab.L, lab.a, lab.b};
}

Triple lchFromLab(const Triple& lab) {
    const cmsCIELab in{lab[0], lab[1], lab[2]};
    cmsCIELCh lch{};
    cmsLab2LCh(&lch, &in);
    return {lch.L, lch.C, lch.h};
}

Triple labFromLCh(const Triple& lch) {
    const cmsCIELCh in{lch[0], lch[1], lch[2]};
    cmsCIELab lab{};
    cmsLCh2Lab(&lab, &in);
    return {lab.L, lab.a, lab.b};
}

std::optional<Triple> sRGBFromLab(const Triple& lab) {
    const cmsCIELab in{lab[0], lab[1], lab[2]};
    double out[3] = {};
    cmsDoTransform(transforms().toRGB, &in, out, 1);
    // Colours past the gamut come back clipped; a round trip that misses shows it.
    Triple rgb;
    for (int i = 0; i < 3; ++i) rgb[size_t(i)] = std::round(std::clamp(out[i], 0.0, 1.0) * 255.0);
    const Triple back = labFromSRGB(rgb);
    const double miss = std::hypot(back[0] - lab[0], back[1] - lab[1], back[2] - lab[2]);
    if (miss > 1.5) return std::nullopt;
    return rgb;
}

}  // namespace mv::guidegen

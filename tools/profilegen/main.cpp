// Writes the bundle's device profile: the display characterisation of the phone the screens
// were designed on (slightly smaller gamut than sRGB, gamma 2.2, D65 white), made with Little CMS.
// Usage: profilegen OUTPUT.icc
#include <lcms2.h>

#include <cstdio>

namespace {

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const wchar_t* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu != nullptr && cmsMLUsetWide(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.icc\n", argv[0]);
        return 2;
    }
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6360, 0.3340, 1.0}, {0.3090, 0.6040, 1.0}, {0.1530, 0.0640, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (profile == nullptr) {
        std::fprintf(stderr, "profilegen: cannot make the profile\n");
        return 1;
    }
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    const bool ok = setText(profile, cmsSigProfileDescriptionTag, L"Phone Display") &&
                    setText(profile, cmsSigCopyrightTag, L"No copyright, use freely") && cmsMD5computeID(profile) &&
                    cmsSaveProfileToFile(profile, argv[1]);
    cmsCloseProfile(profile);
    if (!ok) {
        std::fprintf(stderr, "profilegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Feeds arbitrary bytes to the profile reader and, for what it accepts, asks every question the
// system asks of a profile: texts, date, gamma table, platform colour space, saving, and a
// transform to and from the default profiles.
#include "colormodel/profile/CLTransform.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mv;
    const auto profile = CLProfile::initWithData(std::span<const uint8_t>(data, size));
    if (!profile) return 0;
    (void)profile->name();
    (void)profile->copyright();
    (void)profile->creationDate();
    float rgb[3] = {0.0f, 0.5f, 1.0f};
    profile->lookupRGB(rgb);
    (void)profile->cgColorSpace();
    (void)SaveIccProfile(profile->profile());

    static const auto lab = CLProfile::defaultLabProfile();
    const float values[16] = {0.5f, 0.25f, 0.75f, 0.1f, 0.9f, 0.3f, 0.6f, 0.2f};
    if (const auto in = CLTransform::initWithProfiles({lab, profile})) {
        in->setIsForDisplay(true);
        (void)in->transformColorRep(*CLColorRep::initWithCoordinates(values, lab));
    }
    if (const auto out = CLTransform::initWithProfiles({profile, lab}, {0, 1}))
        (void)out->transformColorRep(*CLColorRep::initWithCoordinates(values, profile));
    return 0;
}

#pragma once
// Converts one colour at a time through an ordered chain of at least two profiles, each with its
// own rendering intent, compiled once into one Little CMS transform.
#include "colormodel/profile/CLColorRep.h"
#include "colormodel/profile/CLProfile.h"

#include <memory>
#include <mutex>
#include <vector>

namespace mv {

// ICC rendering intents.
enum : int { kIntentPerceptual = 0, kIntentRelativeColorimetric = 1, kIntentSaturation = 2, kIntentAbsoluteColorimetric = 3 };

class CLTransform {
public:
    // None for lists of different lengths, fewer than two profiles, or a chain the library refuses.
    static std::shared_ptr<CLTransform> initWithProfiles(const std::vector<std::shared_ptr<CLProfile>>& profiles,
                                                         const std::vector<int>& intents);
    // Every profile with the ICC-absolute colorimetric intent.
    static std::shared_ptr<CLTransform> initWithProfiles(const std::vector<std::shared_ptr<CLProfile>>& profiles);
    static std::shared_ptr<CLTransform> initWithInputProfile(std::shared_ptr<CLProfile> input,
                                                             std::shared_ptr<CLProfile> output, int intent);
    ~CLTransform();
    CLTransform(const CLTransform&) = delete;
    CLTransform& operator=(const CLTransform&) = delete;

    // A new representation in the output profile; none for a representation in another colour
    // space or profile (or none at all), or when the library fails.
    std::shared_ptr<CLColorRep> transformColorRep(const CLColorRep& rep);

    // A transform for the screen also applies the output profile's video-card gamma table.
    bool isForDisplay() const { return isForDisplay_; }
    void setIsForDisplay(bool forDisplay) { isForDisplay_ = forDisplay; }
    std::vector<std::shared_ptr<CLProfile>> profiles() const { return profiles_; }
    std::vector<int> intents() const { return intents_; }
    const std::shared_ptr<CLProfile>& inputProfile() const { return profiles_.front(); }
    const std::shared_ptr<CLProfile>& outputProfile() const { return profiles_.back(); }

private:
    CLTransform(std::vector<std::shared_ptr<CLProfile>> profiles, std::vector<int> intents)
        : profiles_(std::move(profiles)), intents_(std::move(intents)) {}
    bool createTransformIfNeeded();

    std::vector<std::shared_ptr<CLProfile>> profiles_;
    std::vector<int> intents_;
    cmsHTRANSFORM xform_ = nullptr;
    bool xformDirty_ = true;
    bool isForDisplay_ = false;
    std::mutex buildMutex_;
};

// Values on the 0-to-1 scale of a representation and the floating-point values Little CMS takes
// for a colour space (Lab as L*, a*, b*; ink amounts in percent), both ways.
void IccUnitToLittleCMS(uint32_t colorSpace, const float* in, float* out, uint32_t channels);
void IccLittleCMSToUnit(uint32_t colorSpace, const float* in, float* out, uint32_t channels);

}  // namespace mv

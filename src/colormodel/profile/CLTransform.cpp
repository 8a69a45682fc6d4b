/*
 * Builds one Little CMS transform from a chain of profiles and runs single colours through it. The
 * factory functions check their lists and build at once, so a chain that fails gives null rather
 * than an object. transformColorRep scales the 0-to-1 coordinates to the library's float ranges,
 * converts, scales back and, for a two-profile display transform, passes the result through the
 * output profile's lookup. buildMutex_ guards the build; a built xform_ then stays the same until
 * destruction, so conversions read it outside the lock.
 */
#include "colormodel/profile/CLTransform.h"

namespace mv {

namespace {

// Picks the spaces whose float values run to 100 instead of 1. RGB and other spaces not listed
// fall to the default.
bool isInkSpace(uint32_t colorSpace) {
    switch (colorSpace) {
    case IccSignature("CMY "):
    case IccSignature("CMYK"):
    case IccSignature("MCH5"): case IccSignature("MCH6"): case IccSignature("MCH7"): case IccSignature("MCH8"):
    case IccSignature("MCH9"): case IccSignature("MCHA"): case IccSignature("MCHB"): case IccSignature("MCHC"):
    case IccSignature("MCHD"): case IccSignature("MCHE"): case IccSignature("MCHF"):
        return true;
    default:
        return false;
    }
}

// XYZ on the 0-to-1 scale is the 16-bit encoding's: 1.0 stands for 1 + 32767/32768.
constexpr float kXYZUnit = 65535.0f / 32768.0f;

// Describes interleaved 32-bit float samples. The format word holds the channel count in four
// bits, so callers must keep it at 15 or less.
cmsUInt32Number floatFormat(uint32_t colorSpace, uint32_t channels) {
    return FLOAT_SH(1) | COLORSPACE_SH(_cmsLCMScolorSpace(cmsColorSpaceSignature(colorSpace))) |
           CHANNELS_SH(channels) | BYTES_SH(4);
}

}  // namespace

void IccUnitToLittleCMS(uint32_t colorSpace, const float* in, float* out, uint32_t channels) {
    if (colorSpace == IccSignature("Lab ") && channels == 3) {
        out[0] = in[0] * 100.0f;
        // a* and b* span -128 to 127, so neutral 0 comes from 128/255, about 0.502, and not from
        // 0.5.
        out[1] = in[1] * 255.0f - 128.0f;
        out[2] = in[2] * 255.0f - 128.0f;
        return;
    }
    const float scale = isInkSpace(colorSpace) ? 100.0f : colorSpace == IccSignature("XYZ ") ? kXYZUnit : 1.0f;
    for (uint32_t i = 0; i < channels; ++i) out[i] = in[i] * scale;
}

void IccLittleCMSToUnit(uint32_t colorSpace, const float* in, float* out, uint32_t channels) {
    if (colorSpace == IccSignature("Lab ") && channels == 3) {
        out[0] = in[0] / 100.0f;
        out[1] = (in[1] + 128.0f) / 255.0f;
        out[2] = (in[2] + 128.0f) / 255.0f;
        return;
    }
    // Must stay the same factor as in IccUnitToLittleCMS: ink 0.25 goes in as 25 percent and comes
    // back as 0.25. Nothing is clamped, so out-of-range results pass through.
    const float scale = isInkSpace(colorSpace) ? 100.0f : colorSpace == IccSignature("XYZ ") ? kXYZUnit : 1.0f;
    for (uint32_t i = 0; i < channels; ++i) out[i] = in[i] / scale;
}

std::shared_ptr<CLTransform> CLTransform::initWithProfiles(const std::vector<std::shared_ptr<CLProfile>>& profiles,
                                                           const std::vector<int>& intents) {
    if (profiles.size() != intents.size() || profiles.size() < 2) return nullptr;
    // The build dereferences the profiles without checking them, so nulls have to be refused
    // first.
    for (const auto& profile : profiles)
        if (!profile) return nullptr;
    std::shared_ptr<CLTransform> transform(new CLTransform(profiles, intents));
    if (!transform->createTransformIfNeeded()) return nullptr;
    return transform;
}

std::shared_ptr<CLTransform> CLTransform::initWithProfiles(const std::vector<std::shared_ptr<CLProfile>>& profiles) {
    return initWithProfiles(profiles, std::vector<int>(profiles.size(), kIntentAbsoluteColorimetric));
}

std::shared_ptr<CLTransform> CLTransform::initWithInputProfile(std::shared_ptr<CLProfile> input,
                                                               std::shared_ptr<CLProfile> output, int intent) {
    return initWithProfiles({std::move(input), std::move(output)}, {intent, intent});
}

CLTransform::~CLTransform() {
    if (xform_ != nullptr) cmsDeleteTransform(xform_);
}

bool CLTransform::createTransformIfNeeded() {
    std::lock_guard lock(buildMutex_);
    if (!xformDirty_) return true;
    if (xform_ != nullptr) cmsDeleteTransform(xform_);
    xform_ = nullptr;
    xformDirty_ = false;

    const uint32_t inSpace = inputProfile()->colorSpace(), outSpace = outputProfile()->colorSpace();
    const uint32_t inChannels = inputProfile()->numberOfSamples(), outChannels = outputProfile()->numberOfSamples();
    bool ok = inChannels > 0 && inChannels <= 15 && outChannels > 0 && outChannels <= 15;
    // Each link gets a fresh parse of its profile: a profile object may be in use on another thread.
    std::vector<IccProfilePtr> copies;
    // These handles are borrowed from copies, which must stay alive until the create call returns;
    // the finished transform no longer needs the profiles.
    std::vector<cmsHPROFILE> handles;
    std::vector<cmsUInt32Number> intents;
    std::vector<cmsBool> blackPoint(profiles_.size(), FALSE);
    // 1.0 means a fully adapted observer, which only the absolute colorimetric intent takes into
    // account.
    std::vector<cmsFloat64Number> adaptation(profiles_.size(), 1.0);
    for (size_t i = 0; ok && i < profiles_.size(); ++i) {
        copies.push_back(profiles_[i]->profileRefCopy());
        // A failed copy or an intent outside 0 to 3 ends the loop. The null handle pushed next is
        // then never used, because creation is skipped.
        ok = copies.back() != nullptr && intents_[i] >= 0 && intents_[i] <= 3;
        handles.push_back(copies.back().get());
        intents.push_back(cmsUInt32Number(std::max(intents_[i], 0)));
    }
    // Without the cache flag, threads sharing this transform would also share its last-colour
    // cache.
    if (ok)
        xform_ = cmsCreateExtendedTransform(IccContext(), cmsUInt32Number(handles.size()), handles.data(),
                                            blackPoint.data(), intents.data(), adaptation.data(), nullptr, 0,
                                            floatFormat(inSpace, inChannels), floatFormat(outSpace, outChannels),
                                            cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (xform_ == nullptr) {
        // A later transformColorRep tries the whole build again.
        xformDirty_ = true;
        return false;
    }
    return true;
}

std::shared_ptr<CLColorRep> CLTransform::transformColorRep(const CLColorRep& rep) {
    if (!createTransformIfNeeded()) return nullptr;
    const auto& input = inputProfile();
    if (uint32_t(rep.colorSpace()) != input->colorSpace() || !input->isEqual(rep.profile().get())) return nullptr;

    const uint32_t inSpace = input->colorSpace(), outSpace = outputProfile()->colorSpace();
    const uint32_t inChannels = input->numberOfSamples(), outChannels = outputProfile()->numberOfSamples();
    // At most 15 channels were accepted, so 16 slots suffice; those past the channel count stay
    // zero.
    float in[16] = {}, raw[16] = {}, out[16] = {};
    IccUnitToLittleCMS(inSpace, rep.coordinates(), in, inChannels);
    cmsDoTransform(xform_, in, raw, 1);
    IccLittleCMSToUnit(outSpace, raw, out, outChannels);
    if (isForDisplay_ && profiles_.size() == 2) outputProfile()->lookupRGB(out);
    return CLColorRep::initWithCoordinates(std::span<const float>(out, 16), outputProfile());
}

}  // namespace mv

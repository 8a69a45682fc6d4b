/*
 * Describes colour spaces and converts their components to sRGB for Qt. Components are first
 * clamped to the space's range and brought to 0 to 1. From there a device space goes through Qt's
 * plain formulas, while an ICC space goes through a Little CMS transform made once, when the space
 * is created. The null or set transform is what chooses between the two ways.
 */
#include "platform/graphics/ColorSpace.h"

#include <lcms2.h>

#include <algorithm>

namespace mv {

namespace {

size_t componentsOf(CGColorSpace::Model model) {
    switch (model) {
    case CGColorSpace::Model::Gray: return 1;
    case CGColorSpace::Model::RGB: return 3;
    case CGColorSpace::Model::CMYK: return 4;
    }
    return 0;
}

// The plain device conversions: what an unmanaged screen shows for device values.
QColor deviceColor(CGColorSpace::Model model, const float* c, float alpha) {
    switch (model) {
    case CGColorSpace::Model::Gray: return QColor::fromRgbF(c[0], c[0], c[0], alpha);
    case CGColorSpace::Model::RGB: return QColor::fromRgbF(c[0], c[1], c[2], alpha);
    case CGColorSpace::Model::CMYK: return QColor::fromCmykF(c[0], c[1], c[2], c[3], alpha).toRgb();
    }
    return {};
}

}  // namespace

std::shared_ptr<const CGColorSpace> CGColorSpace::device(Model model) {
    std::vector<float> range;
    // Each component adds a low and a high bound, so RGB gets six numbers: 0, 1, 0, 1, 0, 1.
    for (size_t i = 0; i < componentsOf(model); ++i) range.insert(range.end(), {0.0f, 1.0f});
    return std::shared_ptr<const CGColorSpace>(new CGColorSpace(model, {}, std::move(range), nullptr, nullptr));
}

// The device spaces are never destroyed: a picture may still be made on another thread (a
// thumbnail) as the program's statics go at its end.
std::shared_ptr<const CGColorSpace> CGColorSpace::deviceGray() {
    // A local static is made once, even when several threads make the first call together.
    static const auto* space = new std::shared_ptr<const CGColorSpace>(device(Model::Gray));
    return *space;
}

std::shared_ptr<const CGColorSpace> CGColorSpace::deviceRGB() {
    static const auto* space = new std::shared_ptr<const CGColorSpace>(device(Model::RGB));
    return *space;
}

std::shared_ptr<const CGColorSpace> CGColorSpace::deviceCMYK() {
    static const auto* space = new std::shared_ptr<const CGColorSpace>(device(Model::CMYK));
    return *space;
}

std::shared_ptr<const CGColorSpace> CGColorSpace::createICCBased(size_t components, const float* range,
                                                                 std::span<const uint8_t> profile,
                                                                 std::shared_ptr<const CGColorSpace> alternate) {
    // `range` must hold two floats for each component, as its length cannot be checked here.
    if (profile.empty() || range == nullptr) return nullptr;
    if (alternate && alternate->numberOfComponents() != components) return nullptr;
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (source == nullptr) return nullptr;

    Model model;
    cmsUInt32Number format;
    // The model comes from the profile itself, and the caller's count is then held against it.
    // Each early return from here on has to close the profile.
    switch (cmsGetColorSpace(source)) {
    case cmsSigGrayData: model = Model::Gray; format = TYPE_GRAY_FLT; break;
    case cmsSigRgbData: model = Model::RGB; format = TYPE_RGB_FLT; break;
    case cmsSigCmykData: model = Model::CMYK; format = TYPE_CMYK_FLT; break;
    default: cmsCloseProfile(source); return nullptr;
    }
    if (componentsOf(model) != components) {
        cmsCloseProfile(source);
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toSRGB = cmsCreateTransform(source, format, srgb, TYPE_RGB_FLT,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    // A finished transform no longer needs its profiles, so both are closed whether or not it
    // could be made.
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    if (toSRGB == nullptr) return nullptr;
    // The profile's bytes and the range are copied, so the caller may let go of its own. The new
    // space owns the transform.
    return std::shared_ptr<const CGColorSpace>(
        new CGColorSpace(model, std::vector<uint8_t>(profile.begin(), profile.end()),
                         std::vector<float>(range, range + 2 * components), std::move(alternate), toSRGB));
}

CGColorSpace::CGColorSpace(Model model, std::vector<uint8_t> icc, std::vector<float> range,
                           std::shared_ptr<const CGColorSpace> alternate, void* toSRGB)
    : model_(model), icc_(std::move(icc)), range_(std::move(range)), alternate_(std::move(alternate)), toSRGB_(toSRGB) {}

CGColorSpace::~CGColorSpace() {
    // Device spaces have no transform to delete.
    if (toSRGB_ != nullptr) cmsDeleteTransform(toSRGB_);
}

size_t CGColorSpace::numberOfComponents() const { return componentsOf(model_); }

QColor CGColorSpace::displayColor(const float* components, float alpha) const {
    const size_t n = numberOfComponents();
    // Four is the largest number of components, that of CMYK.
    float unit[4];
    for (size_t i = 0; i < n; ++i) {
        const float lo = range_[2 * i], hi = range_[2 * i + 1];
        // With a range of 0 to 2, a component of 0.5 becomes 0.25 and one of 3 is clamped to 2 and
        // becomes 1. A range with no width gives 0 rather than a division by zero.
        unit[i] = hi > lo ? (std::clamp(components[i], lo, hi) - lo) / (hi - lo) : 0.0f;
    }
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    if (toSRGB_ == nullptr) return deviceColor(model_, unit, alpha);

    // Little CMS takes ink amounts in percent.
    if (model_ == Model::CMYK)
        for (size_t i = 0; i < n; ++i) unit[i] *= 100.0f;
    float rgb[3] = {0, 0, 0};
    cmsDoTransform(toSRGB_, unit, rgb, 1);
    // Float results are not confined to 0 to 1: a colour outside sRGB may pass either end, so each
    // channel is clamped for QColor.
    return QColor::fromRgbF(std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f),
                            std::clamp(rgb[2], 0.0f, 1.0f), alpha);
}

}  // namespace mv

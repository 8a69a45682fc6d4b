/*
 * Parses ICC bytes with Little CMS and keeps both the parsed handle and a copy of the bytes.
 * Header questions go to the handle, while raw tags, fresh copies and the colour space are served
 * from the bytes. Both factories end in the private constructor, which works out the profile ID
 * and the gamma table once. The path and the colour space are filled in later, under lazyMutex_.
 */
#include "colormodel/profile/CLProfile.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"

#include <ctime>

namespace mv {

std::shared_ptr<CLProfile> CLProfile::initWithData(std::span<const uint8_t> data, Error* error) {
    IccProfilePtr parsed = LoadIccProfileFromMemory(data.data(), data.size(), error);
    if (!parsed) return nullptr;
    // The span belongs to the caller, so its bytes are copied.
    return std::shared_ptr<CLProfile>(new CLProfile(std::move(parsed), Data(data.begin(), data.end())));
}

std::shared_ptr<CLProfile> CLProfile::initWithFilename(const std::filesystem::path& path, Error* error) {
    Error readError;
    const auto bytes = FileManager::defaultManager().contentsAtPath(path, &readError);
    if (!bytes) {
        // A read failure gets its own code, while a parse failure passes on the parser's error.
        // calibratedDisplayProfile relies on the difference: it sets a file aside only when its
        // bytes were refused, not when it could not be read.
        if (error != nullptr)
            *error = Error(kCLProfileErrorDomain, kCLProfileUnreadable,
                           {{kLocalizedDescriptionKey, "The profile file cannot be read."},
                            {kFilePathErrorKey, path.string()},
                            {kUnderlyingErrorKey, readError.localizedDescription()}});
        return nullptr;
    }
    auto profile = initWithData(*bytes, error);
    // No lock is needed, as nobody else holds the new object yet.
    if (profile) profile->path_ = path;
    return profile;
}

CLProfile::CLProfile(IccProfilePtr profile, Data bytes) : profile_(std::move(profile)), profileData_(std::move(bytes)) {
    cmsProfileID id;
    cmsGetHeaderProfileID(profile_.get(), id.ID8);
    char text[17];
    profileID_ = FormatIccProfileID(text, id.ID8);
    // The member is read because the parameter has already been moved from. Without this tag vcgt_
    // stays empty and the lookups return their input.
    if (const auto tag = IccRawTag(profileData_, IccSignature("vcgt"))) vcgt_ = VideoCardGamma::fromTagBytes(*tag);
}

bool CLProfile::writeToFilename(const std::filesystem::path& path, Error* error) const {
    // The library writes the profile anew, so the file need not be byte-equal to profileData_,
    // which is what isEqual compares.
    const auto bytes = SaveIccProfile(profile_.get(), error);
    return bytes && writeFileAtomically(path, *bytes, error);
}

std::optional<std::filesystem::path> CLProfile::path() const {
    // The lock is held through naming and writing, so two callers cannot both write a file. The
    // functions called here must not take lazyMutex_ themselves, since it is not recursive. A
    // failed write leaves path_ empty, and the next call tries again.
    std::lock_guard lock(lazyMutex_);
    if (!path_) {
        const auto candidate = pathForProfileName(name());
        if (!FileManager::defaultManager().fileExistsAtPath(candidate) && writeToFilename(candidate)) path_ = candidate;
    }
    return path_;
}

IccProfilePtr CLProfile::profileRefCopy() const { return LoadIccProfileFromMemory(profileData_.data(), profileData_.size()); }

uint32_t CLProfile::colorSpace() const { return uint32_t(cmsGetColorSpace(profile_.get())); }
uint32_t CLProfile::connectionSpace() const { return uint32_t(cmsGetPCS(profile_.get())); }
uint32_t CLProfile::deviceClass() const { return uint32_t(cmsGetDeviceClass(profile_.get())); }

std::optional<std::string> CLProfile::name() const {
    return IccDescriptionText(profile_.get(), profileData_, IccSignature("desc"));
}

std::optional<std::string> CLProfile::copyright() const {
    return IccCopyrightText(profile_.get(), profileData_, IccSignature("cprt"));
}

Date CLProfile::creationDate() const {
    struct tm fields = {};
    cmsGetHeaderCreationDateTime(profile_.get(), &fields);
    // timegm normalises fields out of range as a calendar does.
    return Date::fromUnixSeconds(double(timegm(&fields)));
}

std::shared_ptr<const CGColorSpace> CLProfile::cgColorSpace() const {
    std::lock_guard lock(lazyMutex_);
    if (!cgColorSpace_) {
        std::shared_ptr<const CGColorSpace> alternate;
        switch (colorSpace()) {
        case IccSignature("RGB "): alternate = CGColorSpace::deviceRGB(); break;
        case IccSignature("CMYK"): alternate = CGColorSpace::deviceCMYK(); break;
        default: return nullptr;
        }
        std::vector<float> ranges;
        // Each channel adds a minimum and a maximum: RGB gives six floats, 0 1 0 1 0 1, and CMYK
        // eight.
        for (uint32_t i = 0; i < numberOfSamples(); ++i) ranges.insert(ranges.end(), {0.0f, 1.0f});
        cgColorSpace_ = CGColorSpace::createICCBased(numberOfSamples(), ranges.data(), profileData_, alternate);
    }
    return cgColorSpace_;
}

void CLProfile::lookupRGB(float rgb[3]) const {
    if (!vcgt_) return;
    for (int c = 0; c < 3; ++c) rgb[c] = vcgt_->lookup(c, rgb[c]);
}

}  // namespace mv

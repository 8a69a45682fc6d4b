#pragma once
// One ICC profile held in memory, and on the class side the registry of profiles: the bundle's
// default and device profiles, the stored profiles, the profiles shared in the Documents folder
// and the one calibrated display profile that every colour drawn on screen goes through.
#include "colormodel/profile/IccProfile.h"
#include "colormodel/profile/VideoCardGamma.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/ColorSpace.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mv {

// Posted with no object when the calibrated display profile is set or cleared; the userInfo
// object CLProfileOldProfileKey holds the profile it replaced, when one was loaded.
inline constexpr const char* CLProfileDisplayProfileChangedNotification = "CLProfileDisplayProfileChangedNotification";
inline constexpr const char* CLProfileOldProfileKey = "CLProfileOldProfileKey";
// The user default holding the calibrated display profile's full path.
inline constexpr const char* kCalibratedDisplayProfilePathKey = "calibratedDisplayProfilePath";

class CLProfile {
public:
    // Null, with the reason in `error`, when the bytes are no readable profile.
    static std::shared_ptr<CLProfile> initWithData(std::span<const uint8_t> data, Error* error = nullptr);
    // Null when there is no readable file at the path or it holds no readable profile.
    static std::shared_ptr<CLProfile> initWithFilename(const std::filesystem::path& path, Error* error = nullptr);

    CLProfile(const CLProfile&) = delete;
    CLProfile& operator=(const CLProfile&) = delete;

    // Saves the parsed profile, serialised anew by the library, atomically.
    bool writeToFilename(const std::filesystem::path& path, Error* error = nullptr) const;
    // The file the profile was read from or written to; a profile made from bytes is written
    // into the Profiles folder the first time. None when that write fails.
    std::optional<std::filesystem::path> path() const;

    // The parsed profile, owned by this object and valid while it lives.
    cmsHPROFILE profile() const { return profile_.get(); }
    cmsHPROFILE profileRef() const { return profile_.get(); }
    // A newly parsed profile from profileData, owned by the caller.
    IccProfilePtr profileRefCopy() const;

    uint32_t colorSpace() const;
    uint32_t connectionSpace() const;
    uint32_t deviceClass() const;
    uint32_t numberOfSamples() const { return IccChannelCount(colorSpace()); }
    const std::string& profileID() const { return profileID_; }
    const Data& profileData() const { return profileData_; }
    std::optional<std::string> name() const;
    std::optional<std::string> copyright() const;
    Date creationDate() const;
    // An ICC-based space for 'RGB ' and 'CMYK' profiles (device RGB or CMYK as alternate), made
    // on first request; none for every other colour space.
    std::shared_ptr<const CGColorSpace> cgColorSpace() const;

    // Byte-equal profile data.
    bool isEqual(const CLProfile* other) const { return other != nullptr && other->profileData_ == profileData_; }
    size_t hash() const { return std::hash<std::string>()(profileID_); }

    // The video-card gamma table applied to values from 0 to 1; without a table they stay.
    void lookupRGB(float rgb[3]) const;
    float lookupRed(float value) const { return lookup(0, value); }
    float lookupGreen(float value) const { return lookup(1, value); }
    float lookupBlue(float value) const { return lookup(2, value); }

    // Class side.
    static std::shared_ptr<CLProfile> defaultLabProfile();
    static std::shared_ptr<CLProfile> defaultRGBProfile();
    static std::shared_ptr<CLProfile> defaultCMYKProfile();
    static std::shared_ptr<CLProfile> defaultGrayProfile();
    static std::shared_ptr<CLProfile> defaultPhoneProfile();

    static std::optional<std::string> calibratedDisplayProfilePath();
    static std::shared_ptr<CLProfile> calibratedDisplayProfile();
    // Where the stored profile's file was set aside ("NAME.damaged", or "NAME.damaged-2" and so on
    // past copies set aside before; no longer stored as the calibrated one) when
    // calibratedDisplayProfile found it damaged since the last call: given once. A file that
    // could not be moved stays as it is, and stored, and is not read again until the next start.
    static std::optional<FileSetAside> takeSetAsideDisplayProfileNotice();
    // Stores a received profile as a new file and makes it the calibrated display profile. False
    // when the file could not be written: the profile is used all the same, said unsaved
    // (UnsavedChanges), and written and stored by a later retry.
    static bool setCalibratedDisplayProfile(const std::shared_ptr<CLProfile>& profile);
    // Chooses a stored or shared file; none, an unreadable file or a non-RGB profile resets.
    static void setCalibratedDisplayProfileFromPath(const std::optional<std::filesystem::path>& path);
    static void resetDisplayProfile();
    // Called on every change of the calibrated display profile, after the shared display
    // transform is dropped and before the notification.
    static void setScreenTransformInvalidator(std::function<void()> invalidator);

    static std::filesystem::path profilesFolder();
    static std::filesystem::path pathForProfileName(const std::optional<std::string>& name);
    // The path it is stored at, also when writing failed (`error` then says why).
    static std::filesystem::path addProfile(const CLProfile& profile, Error* error = nullptr);
    static std::vector<std::filesystem::path> profilePaths();
    static std::vector<std::filesystem::path> displayProfilePaths();
    static std::vector<std::filesystem::path> profilePathsSharedFromITunes();

private:
    static bool storeCalibrated(const std::shared_ptr<CLProfile>& profile);
    CLProfile(IccProfilePtr profile, Data bytes);
    float lookup(int channel, float value) const { return vcgt_ ? vcgt_->lookup(channel, value) : value; }

    IccProfilePtr profile_;
    std::string profileID_;
    mutable std::shared_ptr<const CGColorSpace> cgColorSpace_;
    Data profileData_;
    mutable std::optional<std::filesystem::path> path_;
    std::optional<VideoCardGamma> vcgt_;
    mutable std::mutex lazyMutex_;  // guards cgColorSpace_ and path_
};

}  // namespace mv

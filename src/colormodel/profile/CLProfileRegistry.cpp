// The class side of CLProfile: default and device profiles, the Profiles folder, shared
// profiles and the calibrated display profile.
#include "colormodel/profile/CLProfile.h"

#include "colormodel/profile/DisplayTransform.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UnsavedChanges.h"
#include "platform/foundation/UserDefaults.h"

#include <array>

namespace mv {

namespace {

constexpr const char* kCalibrationKey = "display-calibration";

// The second resource bundle, holding the maker's shared colour-management resources.
constexpr const char* kSharedColorBundle = "com.veltora.colorresources.bundle";

struct Registry {
    std::mutex mutex;
    std::array<std::shared_ptr<CLProfile>, 5> bundled;  // Lab, RGB, CMYK, Gray, phone
    std::shared_ptr<CLProfile> calibrated;
    std::function<void()> invalidateScreenTransform;
    std::optional<FileSetAside> calibratedSetAside;  // where it went, until the window has said so
    // A refused profile that could not be set aside: stored still, so that the next start tries
    // again, but not read again by this one.
    std::optional<std::string> calibratedHeld;
};

Registry& registry() {
    static Registry r;
    return r;
}

enum Bundled { kLab, kRGB, kCMYK, kGray, kPhone };

std::shared_ptr<CLProfile> bundledProfile(Bundled which, const char* resource, bool sharedBundleToo) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.bundled[which]) {
        // A profile missing from the cache is tried again on the next request.
        auto profile = CLProfile::initWithFilename(pathForResource(resource, "icc"));
        if (!profile && sharedBundleToo) {
            const auto shared = resourceDirectory() / kSharedColorBundle / "Profiles" / (std::string(resource) + ".icc");
            profile = CLProfile::initWithFilename(shared);
        }
        r.bundled[which] = std::move(profile);
    }
    return r.bundled[which];
}

bool isRGBDisplayProfile(const std::filesystem::path& path) {
    const auto profile = CLProfile::initWithFilename(path);
    return profile && profile->colorSpace() == IccSignature("RGB ") && profile->deviceClass() == IccSignature("mntr");
}

std::vector<std::filesystem::path> iccFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    const auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    if (!names) return paths;
    for (const auto& name : *names)
        if (std::filesystem::path(name).extension() == ".icc") paths.push_back(folder / name);
    return paths;
}

// Replaces the calibrated profile (null clears it) and tells everyone who drew with the old one.
void announceChange(std::shared_ptr<CLProfile> replacement) {
    Registry& r = registry();
    std::shared_ptr<CLProfile> old;
    std::function<void()> invalidate;
    {
        std::lock_guard lock(r.mutex);
        old = std::exchange(r.calibrated, std::move(replacement));
        invalidate = r.invalidateScreenTransform;
    }
    // Everything drawn from here on goes through the new profile: the guides' display colours
    // and the colours' screen representations share this one transform.
    DisplayTransform::invalidate();
    if (invalidate) invalidate();
    Notification notification;
    notification.name = CLProfileDisplayProfileChangedNotification;
    if (old) notification.userObjects[CLProfileOldProfileKey] = old;
    NotificationCenter::defaultCenter().postNotification(notification);
}

// A stored calibrated profile that the reader refuses is moved aside ("NAME.damaged") and no longer
// named in the user defaults, so that no later launch reads it again. One that cannot be moved
// stays as it is and stays stored: the next start tries again.
void setAsideCalibrated(const std::filesystem::path& path, const Error& why) {
    const FileSetAside aside = setFileAside(path);
    logSystemf("The calibrated display profile %s cannot be read (%s); kept as %s", path.c_str(),
               why.localizedDescription().c_str(), aside.path.c_str());
    auto& defaults = UserDefaults::standardUserDefaults();
    if (aside.moved() && defaults.stringForKey(kCalibratedDisplayProfilePathKey) == path.string()) {
        defaults.removeObjectForKey(kCalibratedDisplayProfilePathKey);
        defaults.synchronize();
    }
    std::lock_guard lock(registry().mutex);
    if (!aside.moved()) registry().calibratedHeld = path.string();
    registry().calibratedSetAside = aside;
}

void storePath(const std::filesystem::path& path) {
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(Value(path.string()), kCalibratedDisplayProfilePathKey);
    defaults.synchronize();
}

}  // namespace

std::shared_ptr<CLProfile> CLProfile::defaultLabProfile() { return bundledProfile(kLab, "Default_Lab", true); }
std::shared_ptr<CLProfile> CLProfile::defaultRGBProfile() { return bundledProfile(kRGB, "Default_RGB", true); }
std::shared_ptr<CLProfile> CLProfile::defaultCMYKProfile() { return bundledProfile(kCMYK, "Default_CMYK", true); }
std::shared_ptr<CLProfile> CLProfile::defaultGrayProfile() { return bundledProfile(kGray, "Default_Gray", true); }
std::shared_ptr<CLProfile> CLProfile::defaultPhoneProfile() { return bundledProfile(kPhone, "iPhone", false); }

std::optional<std::string> CLProfile::calibratedDisplayProfilePath() {
    return UserDefaults::standardUserDefaults().stringForKey(kCalibratedDisplayProfilePathKey);
}

std::shared_ptr<CLProfile> CLProfile::calibratedDisplayProfile() {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.calibrated) return r.calibrated;
    }
    const auto path = calibratedDisplayProfilePath();
    if (!path) return nullptr;
    {
        std::lock_guard lock(r.mutex);
        if (r.calibratedHeld == path) return nullptr;
    }
    Error error;
    auto profile = initWithFilename(*path, &error);
    if (!profile) {
        // A file that is gone or cannot be read now is tried again; bytes that are no usable
        // profile never become one.
        if (error.domain == kCLProfileErrorDomain && error.code != kCLProfileUnreadable) setAsideCalibrated(*path, error);
        return nullptr;
    }
    std::lock_guard lock(r.mutex);
    // A setter on another thread may have filled the cache meanwhile; its profile wins.
    if (!r.calibrated) r.calibrated = std::move(profile);
    return r.calibrated;
}

std::optional<FileSetAside> CLProfile::takeSetAsideDisplayProfileNotice() {
    std::lock_guard lock(registry().mutex);
    return std::exchange(registry().calibratedSetAside, std::nullopt);
}

bool CLProfile::setCalibratedDisplayProfile(const std::shared_ptr<CLProfile>& profile) {
    if (!profile) return false;
    {
        std::lock_guard lock(registry().mutex);
        if (registry().calibrated == profile) return !UnsavedChanges::isUnsaved(kCalibrationKey);
    }
    const bool stored = storeCalibrated(profile);
    announceChange(profile);
    return stored;
}

// A profile whose file cannot be written is used all the same, said, and tried again for as long
// as it is the calibrated one; the settings name it only once it is on disk.
bool CLProfile::storeCalibrated(const std::shared_ptr<CLProfile>& profile) {
    Error error;
    const auto path = addProfile(*profile, &error);
    if (!FileManager::defaultManager().fileExistsAtPath(path)) {
        UnsavedChanges::failed(kCalibrationKey, "the display calibration", path, error);
        std::weak_ptr<CLProfile> weak = profile;
        UnsavedChanges::retryLater(kCalibrationKey, [weak] {
            auto retried = weak.lock();
            if (retried && retried == calibratedDisplayProfile()) storeCalibrated(retried);
            else UnsavedChanges::dropped(kCalibrationKey);
        });
        return false;
    }
    {
        std::lock_guard lock(profile->lazyMutex_);
        if (!profile->path_) profile->path_ = path;
    }
    storePath(path);
    UnsavedChanges::saved(kCalibrationKey);
    return true;
}

void CLProfile::setCalibratedDisplayProfileFromPath(const std::optional<std::filesystem::path>& path) {
    auto profile = path ? initWithFilename(*path) : nullptr;
    if (!profile || profile->colorSpace() != IccSignature("RGB ")) {
        resetDisplayProfile();
        return;
    }
    storePath(*path);
    announceChange(std::move(profile));
}

void CLProfile::resetDisplayProfile() {
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kCalibratedDisplayProfilePathKey);
    defaults.synchronize();
    announceChange(nullptr);
}

void CLProfile::setScreenTransformInvalidator(std::function<void()> invalidator) {
    std::lock_guard lock(registry().mutex);
    registry().invalidateScreenTransform = std::move(invalidator);
}

std::filesystem::path CLProfile::profilesFolder() {
    const auto folder = applicationSupportDirectory() / "Profiles";
    Error error;
    if (!FileManager::defaultManager().createDirectoryAtPath(folder, true, std::nullopt, &error))
        logSystemf("Cannot create the profiles folder: %s", error.localizedDescription().c_str());
    removeAbandonedAtomicWrites(folder);
    return folder;
}

std::filesystem::path CLProfile::pathForProfileName(const std::optional<std::string>& name) {
    // The name comes from the profile's own description: it must stay one file name inside the
    // folder, so separators are replaced and a name with nothing left is given a plain one.
    std::string base = name.value_or("");
    // The extension of the last path component, as for a file name.
    const auto component = base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1;
    if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > component) base.erase(dot);
    for (char& c : base)
        if (c == '/' || c == '\0') c = '-';
    constexpr size_t kMaxBase = 200;  // room for " 123.icc" within a file name's 255 bytes
    if (base.size() > kMaxBase) {
        base.resize(kMaxBase);
        while (!base.empty() && (uint8_t(base.back()) & 0xC0) == 0x80) base.pop_back();  // no split characters
        if (!base.empty() && (uint8_t(base.back()) & 0x80) != 0) base.pop_back();
    }
    if (base.empty() || base == "." || base == "..") base = "Profile";

    const auto folder = profilesFolder();
    auto candidate = folder / (base + ".icc");
    auto& files = FileManager::defaultManager();
    for (int k = 1; files.fileExistsAtPath(candidate); ++k) candidate = folder / (base + " " + std::to_string(k) + ".icc");
    return candidate;
}

std::filesystem::path CLProfile::addProfile(const CLProfile& profile, Error* error) {
    const auto path = pathForProfileName(profile.name());
    auto& files = FileManager::defaultManager();
    if (files.fileExistsAtPath(path)) files.removeItemAtPath(path);
    Error failure;
    if (!profile.writeToFilename(path, &failure)) {
        logSystemf("Cannot store the profile at %s: %s", path.c_str(), failure.localizedDescription().c_str());
        if (error != nullptr) *error = failure;
    }
    return path;
}

std::vector<std::filesystem::path> CLProfile::profilePaths() { return iccFilesIn(profilesFolder()); }

std::vector<std::filesystem::path> CLProfile::displayProfilePaths() {
    std::vector<std::filesystem::path> paths;
    for (const auto& path : profilePaths())
        if (isRGBDisplayProfile(path)) paths.push_back(path);
    return paths;
}

std::vector<std::filesystem::path> CLProfile::profilePathsSharedFromITunes() {
    std::vector<std::filesystem::path> paths;
    for (const auto& path : iccFilesIn(documentsDirectory()))
        if (isRGBDisplayProfile(path)) paths.push_back(path);
    return paths;
}

}  // namespace mv

#pragma once
// What the SDK tells the service about the build: its image identity, version text and kind
// ("ad_hoc", "enterprise", "unknown", "encrypted" or "not_encrypted"), and the two gates built on
// the kind. The application's information is the property list "Info.plist" of its resources.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace mv::betasdk {

class TFApplicationInformation {
public:
    // The application's information dictionary (empty when the file is missing or unreadable).
    static mv::Value infoDictionary();

    // The first 16 bytes of the executable's GNU build ID as upper-case UUID text; nothing
    // without a build ID of that length.
    static std::optional<std::string> bundleUUID();

    // "1.2 (45)" from CFBundleShortVersionString and CFBundleVersion, either alone when the
    // other is absent, or "unknown_version".
    static std::string getApplicationVersion();
    static std::string applicationVersion(const mv::Value& info);

    // ELF images carry no encryption command: always NO, the text left as it was.
    static bool hasEncryptionSet(std::optional<std::string>* encryption);
    // From the resource "embedded.mobileprovision" when present (its embedded property list
    // decides: "ad_hoc" with provisioned devices, else "enterprise", "unknown" when it has none),
    // else "encrypted" or "not_encrypted".
    static std::string getDistributionMethod(std::optional<std::string>* encryption);
    static std::string distributionMethodForProfile(const std::filesystem::path& profile);

    static bool allowInAppUpdate();
    static bool allowDeviceIdentifier();
};

}  // namespace mv::betasdk

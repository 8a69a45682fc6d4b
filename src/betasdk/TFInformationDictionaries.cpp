/*
 * Builds the build's and the machine's descriptions as JSON-style dictionaries. Each function
 * gathers key and value pairs in a list through add(), which drops null values, and makes the
 * dictionary from the list at the end. A value that cannot be found therefore leaves its key out,
 * unless the function puts something in its place, as it does for the application name and the
 * carrier.
 */
#include "betasdk/TFInformationDictionaries.h"

#include "betasdk/TFApplicationInformation.h"
#include "betasdk/TFDeviceInfo.h"
#include "betasdk/TFLogDispatcher.h"
#include "betasdk/TrialFrameJXDictionary.h"

namespace mv::betasdk {

namespace {

using Members = std::vector<std::pair<JXRef, JXRef>>;

// A null value means the key is not written at all. A caller that wants the key present with no
// value must pass JXNull::null(), which is an object and passes the test.
void add(Members& members, const char* key, JXRef value) {
    if (value) members.emplace_back(JXString::make(key), std::move(value));
}

// Turns a missing value into a null reference, which add() then skips.
JXRef text(const std::optional<std::string>& value) { return value ? JXString::make(*value) : nullptr; }

// An entry that yields no string comes back null, so callers can chain fallbacks or let add() drop
// it.
JXRef infoText(const mv::Value& info, const char* key) {
    const std::string* value = info[key].getString();
    return value ? JXString::make(*value) : nullptr;
}

}  // namespace

JXRef tf_make_bundle_information(const mv::Value& info, const std::string& teamToken) {
    JXRef name = infoText(info, "CFBundleDisplayName");
    if (!name) name = infoText(info, "CFBundleName");
    if (!name) name = infoText(info, "CFBundleExecutable");
    // Reached only when all three keys gave no string. The name is then replaced, so app_name is
    // always present.
    if (!name) {
        tf_log("TrialFrame: Unable to find the application name. To resolve set CFBundleIdentifier, CFBundleName or "
               "CFBundleExecutable");
        name = JXString::make("Unknown");
    }
    std::optional<std::string> encryption;
    // This call also fills encryption, so it has to come before the binary_encryption_data member
    // is added; if it stays unset, that key is left out.
    const std::string method = TFApplicationInformation::getDistributionMethod(&encryption);
    Members members;
    add(members, "bundle_identifier", infoText(info, "CFBundleIdentifier"));
    add(members, "app_name", name);
    add(members, "app_version", JXString::make(TFApplicationInformation::applicationVersion(info)));
    add(members, "team_token", JXString::make(teamToken));
    add(members, "uuid", text(TFApplicationInformation::bundleUUID()));
    add(members, "distribution_method", JXString::make(method));
    add(members, "binary_encryption_data", text(encryption));
    return JKDictionaryCreate(std::move(members), false);
}

JXRef tf_make_device_information(const std::optional<std::string>& deviceIdentifier) {
    Members members;
    add(members, "udid", text(deviceIdentifier));
    add(members, "device_model", JXString::make(TFDeviceInfo::machine()));
    add(members, "device_architecture", JXString::make(TFDeviceInfo::architecture()));
    add(members, "system_name", JXString::make(TFDeviceInfo::systemName()));
    add(members, "os_version", JXString::make(TFDeviceInfo::systemVersion()));
    const auto carrier = TFDeviceInfo::carrier();
    // Unlike udid, a missing carrier is sent as an explicit null, so the key is present either
    // way.
    add(members, "carrier", carrier ? JXString::make(*carrier) : JXNull::null());
    add(members, "firmware", JXString::make(""));
    add(members, "locale", JXString::make(TFDeviceInfo::locale()));
    add(members, "language", JXString::make(TFDeviceInfo::language()));
    add(members, "connection_state", JXString::make(TFDeviceInfo::connectivityState()));
    add(members, "time_zone", JXString::make(TFDeviceInfo::timeZoneName()));
    // The only member sent as a number, and a signed one, because zones west of Greenwich have
    // negative offsets.
    add(members, "time_zone_offset", JXNumber::makeSigned(TFDeviceInfo::timeZoneOffset()));
    add(members, "mac_address_sha1", JXString::make(TFDeviceInfo::macAddressSha1()));
    return JKDictionaryCreate(std::move(members), false);
}

}  // namespace mv::betasdk

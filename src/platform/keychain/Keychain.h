// Generic-password items of the desktop keyring (the Secret Service, through qtkeychain and
// libsecret): one item per service and account, with a label and the secret data. Calls are
// synchronous and give up after kKeychainTimeout seconds with errSecNotAvailable, so a missing
// or hung keyring daemon never blocks the program for long.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

using OSStatus = int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecNotAvailable = -25291;  // no keyring daemon answers
inline constexpr OSStatus errSecAuthFailed = -25293;    // the keyring refused access
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInternalComponent = -2070;

inline constexpr double kKeychainTimeout = 5.0;

struct KeychainItem {
    std::string service;
    std::string account;
    std::string label;                // the service name: the keyring library labels items so
    std::optional<std::string> data;  // present when asked for
};

namespace Keychain {

// The item of the service and account. Without returnData only its attributes are read, so the
// keyring never hands out the secret for a mere look-up.
OSStatus copyMatching(std::string_view service, std::string_view account, bool returnData, KeychainItem* item);
// A new item; errSecDuplicateItem when one exists.
OSStatus add(std::string_view service, std::string_view account, std::string_view data);
// New data for an existing item; errSecItemNotFound when there is none.
OSStatus update(std::string_view service, std::string_view account, std::string_view data);
// Removes the item of the service and account; errSecItemNotFound when there is none.
OSStatus deleteItem(std::string_view service, std::string_view account);
// Removes every item of the service, whatever its account; errSecItemNotFound when there is none.
OSStatus deleteService(std::string_view service);

}  // namespace Keychain

}  // namespace mv

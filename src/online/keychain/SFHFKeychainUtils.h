// Passwords kept as generic-password items of the desktop keyring, one item per pair of user
// name (the item's account) and service name.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace mv {

inline constexpr const char* SFHFKeychainUtilsErrorDomain = "SFHFKeychainUtilsErrorDomain";
inline constexpr int SFHFKeychainErrorMissingArgument = -2000;
inline constexpr int SFHFKeychainErrorUnreadableItem = -1999;

// Every error argument is optional. A missing argument is none; other codes are the keyring's
// status (Keychain.h).
namespace SFHFKeychainUtils {

// The password, or none; a missing item is no error.
std::optional<std::string> getPasswordForUsername(const std::optional<std::string>& username,
                                                  const std::optional<std::string>& serviceName, Error* error);
// True when the password is stored (or already was).
bool storeUsername(const std::optional<std::string>& username, const std::optional<std::string>& password,
                   const std::optional<std::string>& serviceName, bool updateExisting, Error* error);
bool deleteItemForUsername(const std::optional<std::string>& username, const std::optional<std::string>& serviceName,
                           Error* error);
// True when items were deleted; a service without items is the error errSecItemNotFound.
bool deleteService(const std::optional<std::string>& serviceName, Error* error);

}  // namespace SFHFKeychainUtils

}  // namespace mv

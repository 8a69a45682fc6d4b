#pragma once
// Reading a device-link server's TXT values (a dictionary of texts).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace mv {

using MVClientConnectionInfo = std::map<std::string, std::string>;

std::optional<std::string> connectionInfoUniqueIdentifier(const MVClientConnectionInfo& info);
std::optional<std::string> connectionInfoLocalName(const MVClientConnectionInfo& info);
std::optional<std::string> connectionInfoPlatform(const MVClientConnectionInfo& info);
std::optional<std::string> connectionInfoMACAddress(const MVClientConnectionInfo& info);
std::optional<std::string> connectionInfoApplicationName(const MVClientConnectionInfo& info);
std::optional<std::string> connectionInfoDisplayProfileName(const MVClientConnectionInfo& info);
// "APIVersion" read as a decimal number (0 when absent).
double connectionInfoAPIVersion(const MVClientConnectionInfo& info);
// "controllers" split at ",".
std::vector<std::string> connectionInfoControllers(const MVClientConnectionInfo& info);
// "displayProfileDate" as seconds since 2001-01-01 00:00:00 UTC; none when absent.
std::optional<Date> connectionInfoDisplayProfileDate(const MVClientConnectionInfo& info);
bool connectionInfoSupportsController(const MVClientConnectionInfo& info, const std::string& name);

}  // namespace mv

/*
 * Looks up single keys in a peer's dictionary on each call, keeping no state, so a missing key
 * shows as none, zero or an empty list, depending on the reader.
 */
#include "devicelink/MVClientConnectionInfo.h"

#include <algorithm>
#include <cstdlib>

namespace mv {

namespace {

// A key present with an empty value gives an empty string, not none.
std::optional<std::string> text(const MVClientConnectionInfo& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace

std::optional<std::string> connectionInfoUniqueIdentifier(const MVClientConnectionInfo& info) {
    return text(info, "UniqueIdentifier");
}
std::optional<std::string> connectionInfoLocalName(const MVClientConnectionInfo& info) { return text(info, "LocalName"); }
std::optional<std::string> connectionInfoPlatform(const MVClientConnectionInfo& info) { return text(info, "Platform"); }
std::optional<std::string> connectionInfoMACAddress(const MVClientConnectionInfo& info) { return text(info, "MACAddress"); }
std::optional<std::string> connectionInfoApplicationName(const MVClientConnectionInfo& info) { return text(info, "AppName"); }
std::optional<std::string> connectionInfoDisplayProfileName(const MVClientConnectionInfo& info) {
    return text(info, "displayProfileName");
}

// Text that does not start with a number also gives 0, and "1.10" equals "1.1".
double connectionInfoAPIVersion(const MVClientConnectionInfo& info) {
    const std::optional<std::string> value = text(info, "APIVersion");
    return value ? std::strtod(value->c_str(), nullptr) : 0.0;
}

// Empty pieces are kept: "a,,b" gives "a", "", "b", and an empty value gives one empty name.
std::vector<std::string> connectionInfoControllers(const MVClientConnectionInfo& info) {
    std::vector<std::string> names;
    const std::optional<std::string> value = text(info, "controllers");
    if (!value) return names;
    size_t start = 0;
    for (;;) {
        const size_t comma = value->find(',', start);
        // At the last name comma is npos, so the count is huge and substr stops at the end.
        names.push_back(value->substr(start, comma - start));
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

std::optional<Date> connectionInfoDisplayProfileDate(const MVClientConnectionInfo& info) {
    const std::optional<std::string> value = text(info, "displayProfileDate");
    if (!value) return std::nullopt;
    // "0", which MVServer sends when it has no profile date, becomes the reference date itself,
    // not none.
    return Date{std::strtod(value->c_str(), nullptr)};
}

bool connectionInfoSupportsController(const MVClientConnectionInfo& info, const std::string& name) {
    const std::vector<std::string> names = connectionInfoControllers(info);
    // Whole names must match exactly, including case and any spaces around the commas.
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace mv

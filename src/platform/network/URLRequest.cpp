/*
 * Finds and replaces HTTP header fields without regard to case, and picks a service's base address
 * from the environment or a default.
 */
#include "platform/network/URLRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace mv {

namespace {

bool sameFieldName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // have, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view name) {
    for (const auto& [field, value] : fields)
        if (sameFieldName(field, name)) return value;
    return std::nullopt;
}

void URLRequest::setValue(std::string value, std::string_view field) {
    for (auto& [name, old] : headerFields)
        if (sameFieldName(name, field)) {
            // The field keeps its place and its original spelling; just the value changes.
            old = std::move(value);
            return;
        }
    headerFields.emplace_back(std::string(field), std::move(value));
}

std::string serviceBaseURL(const char* environmentVariable, std::string_view defaultURL) {
    const char* value = std::getenv(environmentVariable);
    if (value && *value) return value;
    return std::string(defaultURL);
}

}  // namespace mv

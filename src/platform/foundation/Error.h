#pragma once
// Errors reported to callers: a domain, a code and a userInfo dictionary.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kFilePathErrorKey = "NSFilePath";

struct Error {
    std::string domain;
    int64_t code = 0;
    Value::Dictionary userInfo;

    Error() = default;
    Error(std::string domain, int64_t code, Value::Dictionary userInfo = {})
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}
    // The common case: an error with a human-readable description.
    static Error withDescription(std::string domain, int64_t code, std::string description);

    std::string localizedDescription() const;
    bool operator==(const Error&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Error& error);

}  // namespace mv

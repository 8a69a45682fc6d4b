// An HTTP request as the URL loading takes it, and the response head it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv {

using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

// The value of the first field of that name, compared without regard to case.
std::optional<std::string> headerValue(const HTTPHeaderFields& fields, std::string_view name);

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

inline constexpr double kURLRequestDefaultTimeoutInterval = 60.0;

struct URLRequest {
    std::string url;
    std::string httpMethod = "GET";
    HTTPHeaderFields headerFields;  // in the order they were set
    std::string httpBody;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = kURLRequestDefaultTimeoutInterval;  // seconds
    // Cookies of the shared store go with the request and the reply's are kept there.
    bool HTTPShouldHandleCookies = true;
    // False keeps the request and its reply out of the disk cache (an account's requests).
    // Requests that carry a credential where it can be seen (an Authorization field, a query
    // parameter named for a password, token, secret, verifier or PIN) are never kept either.
    bool allowsDiskCache = true;

    URLRequest() = default;
    explicit URLRequest(std::string url) : url(std::move(url)) {}

    // Replaces a field of the same name (any case) or appends a new one.
    void setValue(std::string value, std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const {
        return headerValue(headerFields, field);
    }
};

struct HTTPURLResponse {
    std::string url;
    int statusCode = 0;
    HTTPHeaderFields headerFields;
    int64_t expectedContentLength = -1;  // -1 when the server gave no length

    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const {
        return headerValue(headerFields, field);
    }
};

// The base address of an outside service: the environment variable's value when it is set and
// not empty, else the default. Tests point the clients at loopback stand-ins this way.
std::string serviceBaseURL(const char* environmentVariable, std::string_view defaultURL);

}  // namespace mv

/*
 * Splits and builds URLs by plain text search, without validating or decoding them.
 */
#include "devicelink/HTTPURL.h"

namespace mv {

std::string URLPathAndQuery(std::string_view URL) {
    URL = URL.substr(0, URL.find('#'));
    if (const size_t scheme = URL.find("://"); scheme != std::string_view::npos && URL.find('/') > scheme) {
        const std::string_view afterScheme = URL.substr(scheme + 3);
        const size_t start = afterScheme.find_first_of("/?");
        if (start == std::string_view::npos) return "/";
        URL = afterScheme.substr(start);
    }
    if (URL.empty() || URL.front() != '/') return "/" + std::string(URL);
    return std::string(URL);
}

std::string URLPath(std::string_view URL) {
    std::string path = URLPathAndQuery(URL);
    path.resize(path.find('?') == std::string::npos ? path.size() : path.find('?'));
    return path;
}

std::string HTTPURLWithHost(std::string_view host, uint16_t port, std::string_view path) {
    std::string URL = "http://";
    // A colon identifies an IPv6 literal, so the host must come without a port: "fe80::1%en0"
    // becomes "[fe80::1%25en0]".
    if (host.find(':') != std::string_view::npos) {
        URL += '[';
        const size_t zone = host.find('%');
        URL += host.substr(0, zone);
        if (zone != std::string_view::npos) URL += "%25" + std::string(host.substr(zone + 1));
        URL += ']';
    } else {
        URL += host;
    }
    URL += ':' + std::to_string(port);
    URL += path;
    return URL;
}

}  // namespace mv

#pragma once
// The few URL operations of the device link: the request line's target of a URL, its path, and
// URLs made from a peer's address (IPv6 literals need brackets there).

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// The path with its query ("/" when the URL has none), of an absolute URL or of a request target.
std::string URLPathAndQuery(std::string_view URL);

// The path alone, still percent-encoded.
std::string URLPath(std::string_view URL);

// "http://HOST:PORT" followed by the path; an IPv6 host is written in brackets, its zone's "%" as "%25".
std::string HTTPURLWithHost(std::string_view host, uint16_t port, std::string_view path);

}  // namespace mv

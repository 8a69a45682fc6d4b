/*
 * Converts between numeric address text and the socket structure that holds either an IPv4 or an
 * IPv6 address. The stored family decides how the bytes are read.
 */
#include "platform/network/SocketAddress.h"

#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>

#include "platform/foundation/Exception.h"

namespace mv {

bool SocketAddress::fromNumericHost(const std::string& host, uint16_t port, SocketAddress& out) {
    addrinfo hints{};
    // Numeric-only flags keep getaddrinfo from asking a name server, so a host name fails instead
    // of blocking.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result) != 0) return false;
    const bool ok = result->ai_addrlen <= sizeof out.storage &&
                    (result->ai_family == AF_INET || result->ai_family == AF_INET6);
    if (ok) {
        // Written only on success, so a failed call leaves the caller's address as it was. The
        // reset clears bytes left from a longer address.
        out = SocketAddress{};
        std::memcpy(&out.storage, result->ai_addr, result->ai_addrlen);
        out.length = result->ai_addrlen;
    }
    freeaddrinfo(result);
    return ok;
}

std::string SocketAddress::host() const {
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    if (family() == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) return text;
    } else if (family() == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) != nullptr) {
            std::string result = text;
            char name[IF_NAMESIZE] = {};
            // A scope whose interface no longer has a name is left out, and the plain address is
            // returned.
            if (in6->sin6_scope_id != 0 && if_indextoname(in6->sin6_scope_id, name) != nullptr)
                result += std::string("%") + name;
            return result;
        }
    }
    // Reached for any other family, such as that of a default-constructed address; port() answers
    // 0 there.
    throw Exception(kInternalInconsistencyException, "Cannot convert address to string.");
}

uint16_t SocketAddress::port() const {
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

}  // namespace mv

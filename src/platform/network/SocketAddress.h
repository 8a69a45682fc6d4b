#pragma once
// An IPv4 or IPv6 socket address, the form that connecting takes and that service resolution gives.

#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

namespace mv {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    // A numeric IPv4 or IPv6 address text ("%zone" allowed on IPv6); false when it is neither.
    static bool fromNumericHost(const std::string& host, uint16_t port, SocketAddress& out);

    int family() const { return storage.ss_family; }
    const sockaddr* sockaddrPointer() const { return reinterpret_cast<const sockaddr*>(&storage); }
    // The host as numeric text (IPv6 link-local addresses with their "%interface" zone).
    std::string host() const;
    uint16_t port() const;
};

}  // namespace mv

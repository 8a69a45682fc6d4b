/*
 * Reduces an IPv6 host to the text of its /64 network and an IPv4-mapped one to dotted form.
 */
#include "devicelink/PeerNetwork.h"

#include <cstring>

#include <arpa/inet.h>

namespace mv {

std::string networkOfHost(const std::string& host) {
    // A link-local host carries its link ("fe80::1%eth0"): its network is on that link.
    const size_t percent = host.find('%');
    // inet_pton takes no link suffix, so it is cut off here. Without a '%', percent is npos and
    // substr takes the whole host.
    const std::string address = host.substr(0, percent);
    const std::string link = percent == std::string::npos ? std::string() : host.substr(percent);
    in6_addr bytes{};
    if (inet_pton(AF_INET6, address.c_str(), &bytes) != 1) return host;
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
        char text[INET_ADDRSTRLEN] = {};
        return inet_ntop(AF_INET, &bytes.s6_addr[12], text, sizeof text) ? std::string(text) : host;
    }
    std::memset(&bytes.s6_addr[8], 0, 8);
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET6, &bytes, text, sizeof text) ? std::string(text) + "/64" + link : host;
}

}  // namespace mv

/*
 * Reads the machine's name, hardware type and a network hardware address from the environment and
 * the system. Nothing is cached, so each call asks again.
 */
#include "platform/foundation/DeviceInfo.h"

#include <cstdio>
#include <cstdlib>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace mv {

std::string deviceName() {
    if (const char* name = std::getenv("MYVELTORA_DEVICE_NAME"); name != nullptr && *name != '\0') return name;
    // Zeroed, with its last byte kept from gethostname, so a truncated name still ends in a null.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "myVELTORA";
    return host;
}

std::string hardwareModel() {
    utsname names{};
    return uname(&names) == 0 ? names.machine : "";
}

std::optional<std::string> linkLayerAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> result;
    // The first interface that passes the checks wins, in the order the system lists them.
    for (ifaddrs* item = list; item != nullptr && !result; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_PACKET) continue;
        if ((item->ifa_flags & IFF_LOOPBACK) || !(item->ifa_flags & IFF_UP)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
        // Six bytes make the 12 hex digits that, with the null, fill `text` exactly.
        if (link->sll_halen != 6) continue;
        char text[13];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", link->sll_addr[0], link->sll_addr[1],
                      link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
        result = text;
    }
    freeifaddrs(list);
    return result;
}

}  // namespace mv

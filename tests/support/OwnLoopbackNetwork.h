#pragma once
// A network of the test's own: moves the calling thread into a new network namespace (sockets it
// makes from then on live there, those of other threads and processes do not), brings its
// loopback up and gives the loopback further IPv6 addresses, so that peers of one server can come
// from many addresses of one /64 network, or of several. Needs the privilege to make namespaces
// (root): false when the machine does not give it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

inline bool enterOwnLoopbackNetwork(const std::vector<std::string>& ipv6Addresses) {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    if (control >= 0) ::close(control);
    EXPECT_TRUE(up) << "the new network's loopback does not come up: " << std::strerror(errno);
    // The kernel's own form of an IPv6 address request (struct in6_ifreq of <linux/ipv6.h>,
    // whose header does not mix with the C library's).
    struct {
        in6_addr address;
        uint32_t prefixLength;
        int interfaceIndex;
    } address{};
    const int control6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool added = up && control6 >= 0;
    for (const std::string& text : ipv6Addresses) {
        if (!added) break;
        added = inet_pton(AF_INET6, text.c_str(), &address.address) == 1;
        address.prefixLength = 64;
        address.interfaceIndex = int(if_nametoindex("lo"));
        added = added && ::ioctl(control6, SIOCSIFADDR, &address) == 0;
        EXPECT_TRUE(added) << "cannot add " << text << " to the loopback: " << std::strerror(errno);
    }
    if (control6 >= 0) ::close(control6);
    return up && added;
}

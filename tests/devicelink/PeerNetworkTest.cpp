// How hosts group into the peers that connections are counted and offers paced by.
#include <gtest/gtest.h>

#include "devicelink/PeerNetwork.h"

namespace mv {
namespace {

TEST(PeerNetwork, AnIPv6HostCountsByItsNetworkAnIPv4HostAsItself) {
    const struct {
        const char* host;
        const char* network;
    } rows[] = {
        {"2001:db8::1", "2001:db8::/64"},
        {"2001:db8::2:3", "2001:db8::/64"},
        {"2001:db8::ffff:ffff:ffff:ffff", "2001:db8::/64"},
        {"2001:db8:0:1::1", "2001:db8:0:1::/64"},
        {"::1", "::/64"},
        // A link-local host is named with its link; its network is that link's.
        {"fe80::1%lo", "fe80::/64%lo"},
        {"fe80::2:3%lo", "fe80::/64%lo"},
        {"fe80::1%eth9", "fe80::/64%eth9"},
        // IPv4, also as an IPv6 socket reports it.
        {"::ffff:10.0.0.1", "10.0.0.1"},
        {"10.0.0.1", "10.0.0.1"},
        {"10.0.0.2", "10.0.0.2"},
        {"", ""},
        {"not an address", "not an address"},
    };
    for (const auto& row : rows) EXPECT_EQ(networkOfHost(row.host), row.network) << row.host;
}

}  // namespace
}  // namespace mv

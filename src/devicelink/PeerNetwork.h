#pragma once
// Which peer a host stands for where peers are counted or paced: one machine may hold many of
// its IPv6 addresses, so an IPv6 host counts by its /64 network ("2001:db8::/64", a link-local
// one on its link: "fe80::/64%eth0"); an IPv4 host, written either way ("10.0.0.1",
// "::ffff:10.0.0.1"), counts as itself; text that is no address stands for itself.
#include <string>

namespace mv {

std::string networkOfHost(const std::string& host);

}  // namespace mv

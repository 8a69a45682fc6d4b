#pragma once
// What the machine says about itself to peers on the local network.

#include <optional>
#include <string>

namespace mv {

// The user-visible device name: $MYVELTORA_DEVICE_NAME when set, else the host name.
std::string deviceName();
// The hardware model text (the machine field of uname, such as "x86_64").
std::string hardwareModel();
// The six bytes of the link-layer address of the first interface that is up, is not loopback and
// has one, as 12 upper-case hexadecimal digits; none when no interface has one.
std::optional<std::string> linkLayerAddress();

}  // namespace mv

#pragma once
// Whether a host name or an IPv4 address can be reached, as reachability flags, with a callback
// on the main run loop whenever they change. The flags come from Qt's network information
// (NetworkManager, or GLib's network monitor), loaded once the first window is up; before that
// they come from the network interfaces that are up, read at each question. Where no backend
// loads, the interfaces are looked at again every ten seconds. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <netinet/in.h>

namespace mv {

// The reachability flags, as the platform publishes them.
enum SCNetworkReachabilityFlags : uint32_t {
    kSCNetworkReachabilityFlagsTransientConnection = 1u << 0,
    kSCNetworkReachabilityFlagsReachable = 1u << 1,
    kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
    kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
    kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
    kSCNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

class NetworkReachability {
public:
    using Callback = std::function<void(uint32_t flags)>;

    // Null for an empty name.
    static std::shared_ptr<NetworkReachability> createWithName(const std::string& host);
    // Null for an address that is not IPv4.
    static std::shared_ptr<NetworkReachability> createWithAddress(const sockaddr_in& address);
    ~NetworkReachability();

    // The flags now.
    uint32_t flags() const;
    // Called on the main run loop when the flags change; the callback should hold its owner
    // weakly.
    void setCallback(Callback callback);

    // The state of the machine's network as the flags read it.
    struct NetworkState {
        bool online = false;
        bool cellular = false;
        bool operator==(const NetworkState&) const = default;
    };
    // Where the state comes from: "networkmanager", "glib" or "interfaces".
    static std::string backendName();
    // Tests: stands in for the machine's state until reset with nothing; watchers hear the change.
    static void simulateNetworkState(std::optional<NetworkState> state);

private:
    NetworkReachability() = default;
    void stateChanged();

    std::string host_;
    std::optional<in_addr> address_;
    Callback callback_;
    uint32_t lastFlags_ = 0;
};

}  // namespace mv

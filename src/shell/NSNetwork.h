#pragma once
// Watches whether a host name or an IPv4 address can be reached, one shared instance per host
// or address while it lives, and counts the network operations running so that the status
// bar's activity indicator shows while at least one runs.
#include "platform/network/NetworkReachability.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace mv {

// Posted (object: the instance) whenever flags arrive: at set-up and at every change.
inline constexpr const char* NSNetworkReachabilityChangedNotification = "NSNetworkReachabilityChangedNotification";

class NSNetwork : public std::enable_shared_from_this<NSNetwork> {
public:
    // The general network (address "0.0.0.0") and the two web hosts; made on first use and kept.
    static std::shared_ptr<NSNetwork> defaultNetwork();
    static std::shared_ptr<NSNetwork> veltoraNetwork();
    static std::shared_ptr<NSNetwork> pelloryNetwork();
    // The live instance for the host or address, else a new one; null when it cannot be watched.
    static std::shared_ptr<NSNetwork> networkWithHost(const std::string& host);
    static std::shared_ptr<NSNetwork> networkWithAddress(const std::string& address);
    // The network to the host of a web address (by address when the host is a numeric IPv4
    // one, so that loopback counts as reachable); null when it has no host.
    static std::shared_ptr<NSNetwork> networkForURL(const std::string& url);
    ~NSNetwork();

    std::string hostname() const;
    std::string address() const;

    bool canBeReached() const { return has(kSCNetworkReachabilityFlagsReachable); }
    bool connectionRequired() const { return has(kSCNetworkReachabilityFlagsConnectionRequired); }
    bool willConnectOnTraffic() const { return has(kSCNetworkReachabilityFlagsConnectionOnTraffic); }
    bool interventionRequired() const { return has(kSCNetworkReachabilityFlagsInterventionRequired); }
    bool canBeReachedViaCellNetwork() const { return has(kSCNetworkReachabilityFlagsIsWWAN); }
    bool isLocalAddress() const { return has(kSCNetworkReachabilityFlagsIsLocalAddress); }
    bool isDirect() const { return has(kSCNetworkReachabilityFlagsIsDirect); }
    uint32_t flags() const { return flags_; }

    // YES: one more operation runs; NO: one fewer (never below 0). Any thread; the indicator
    // itself changes on the main thread.
    void setNetworkActivityIndicatorVisible(bool visible);
    bool networkActivityIndicatorVisible() const;

    // "<NSNetwork: 0x...> {", then a line per set flag, then "}".
    std::string description() const;

private:
    NSNetwork() = default;
    static std::shared_ptr<NSNetwork> lookUpOrMake(const std::string& key, bool isAddress);
    bool setupReachability();
    void reachabilityUpdatedWithFlags(uint32_t flags);
    bool has(uint32_t flag) const { return (flags_ & flag) != 0; }
    const std::string& key() const { return address_.empty() ? hostname_ : address_; }

    mutable std::mutex mutex_;  // guards the names and the activity count
    std::string hostname_;
    std::string address_;
    std::shared_ptr<NetworkReachability> reachability_;
    uint32_t flags_ = 0;
    int32_t activityCount_ = 0;
};

}  // namespace mv

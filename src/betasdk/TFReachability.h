#pragma once
// The SDK's reachability watcher: whether the network can be reached now, and through which kind
// of link, judged from the platform's reachability flags. A started notifier posts
// kTFNetworkReachabilityChangedNotification on each change, with the watcher as its object.
// Main thread only (the platform watcher is).

#include <cstdint>
#include <memory>
#include <string>

#include <netinet/in.h>

namespace mv {
class NetworkReachability;
}

namespace mv::betasdk {

inline constexpr const char* kTFNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

// The flags the two rules read, as the platform publishes them.
inline constexpr uint32_t kTFReachable = 0x2;
inline constexpr uint32_t kTFConnectionRequired = 0x4;
inline constexpr uint32_t kTFConnectionOnTraffic = 0x8;
inline constexpr uint32_t kTFInterventionRequired = 0x10;
inline constexpr uint32_t kTFConnectionOnDemand = 0x20;
inline constexpr uint32_t kTFIsDirect = 0x20000;
inline constexpr uint32_t kTFIsWWAN = 0x40000;

enum TFNetworkStatus : int { TFNotReachable = 0, TFReachableViaWiFi = 1, TFReachableViaWWAN = 2 };

class TFReachability : public std::enable_shared_from_this<TFReachability> {
public:
    // Nothing for a name or an address the platform cannot watch.
    static std::shared_ptr<TFReachability> tfReachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<TFReachability> tfReachabilityWithAddress(const sockaddr_in& address);
    static std::shared_ptr<TFReachability> tfReachabilityForInternetConnection();  // 0.0.0.0
    static std::shared_ptr<TFReachability> tfReachabilityForLocalWiFi();           // 169.254.0.0
    ~TFReachability();

    bool startTFNotifier();
    void stopTFNotifier();

    TFNetworkStatus currentTFReachabilityStatus() const;
    bool tfConnectionRequired() const;
    bool isLocalWiFi() const { return localWiFiRef_; }

    // Reachable and direct: 1, else 0.
    static TFNetworkStatus localWiFiStatusForFlags(uint32_t flags);
    // Not reachable 0; mobile network 2; no connection required 1; a connection made on traffic or
    // on demand without intervention 1; else 0.
    static TFNetworkStatus networkStatusForFlags(uint32_t flags);

private:
    explicit TFReachability(std::shared_ptr<NetworkReachability> reference, bool localWiFi);

    std::shared_ptr<NetworkReachability> reachabilityRef_;
    bool localWiFiRef_;
};

}  // namespace mv::betasdk

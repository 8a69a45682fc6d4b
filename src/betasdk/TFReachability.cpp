/*
 * Turns the platform's reachability flags into one of three states: not reachable, WiFi or mobile
 * network. The factories wrap a platform watcher for a host name or an address, and localWiFiRef_
 * decides which of the two flag rules applies. The status is worked out from the current flags at
 * each query; the notifier only signals that it is time to ask again.
 */
#include "betasdk/TFReachability.h"

#include <arpa/inet.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/network/NetworkReachability.h"

namespace mv::betasdk {

namespace {

// The text must be a dotted IPv4 address; the port stays 0.
sockaddr_in ipv4Address(const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

}  // namespace

TFReachability::TFReachability(std::shared_ptr<NetworkReachability> reference, bool localWiFi)
    : reachabilityRef_(std::move(reference)), localWiFiRef_(localWiFi) {}

// Takes the callback off the platform watcher, which is shared and may outlive this object.
TFReachability::~TFReachability() { stopTFNotifier(); }

std::shared_ptr<TFReachability> TFReachability::tfReachabilityWithHostName(const std::string& hostName) {
    auto reference = NetworkReachability::createWithName(hostName);
    if (!reference) return nullptr;
    return std::shared_ptr<TFReachability>(new TFReachability(std::move(reference), false));
}

std::shared_ptr<TFReachability> TFReachability::tfReachabilityWithAddress(const sockaddr_in& address) {
    auto reference = NetworkReachability::createWithAddress(address);
    if (!reference) return nullptr;
    return std::shared_ptr<TFReachability>(new TFReachability(std::move(reference), false));
}

std::shared_ptr<TFReachability> TFReachability::tfReachabilityForInternetConnection() {
    return tfReachabilityWithAddress(ipv4Address("0.0.0.0"));
}

std::shared_ptr<TFReachability> TFReachability::tfReachabilityForLocalWiFi() {
    auto watcher = tfReachabilityWithAddress(ipv4Address("169.254.0.0"));
    // Set afterwards because the address factory makes its watcher with the general rule.
    if (watcher) watcher->localWiFiRef_ = true;
    return watcher;
}

bool TFReachability::startTFNotifier() {
    // The callback is kept by a watcher this object owns, so a shared pointer in it would form a
    // cycle and the destructor would not run.
    std::weak_ptr<TFReachability> weak = weak_from_this();
    reachabilityRef_->setCallback([weak](uint32_t) {
        // The flags are not passed on: an observer asks the watcher for its status.
        if (auto self = weak.lock()) NotificationCenter::defaultCenter().postNotification(kTFNetworkReachabilityChangedNotification, self);
    });
    return true;
}

void TFReachability::stopTFNotifier() {
    if (reachabilityRef_) reachabilityRef_->setCallback(nullptr);
}

TFNetworkStatus TFReachability::currentTFReachabilityStatus() const {
    const uint32_t flags = reachabilityRef_->flags();
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool TFReachability::tfConnectionRequired() const { return (reachabilityRef_->flags() & kTFConnectionRequired) != 0; }

TFNetworkStatus TFReachability::localWiFiStatusForFlags(uint32_t flags) {
    return (flags & kTFReachable) && (flags & kTFIsDirect) ? TFReachableViaWiFi : TFNotReachable;
}

// The order matters: the mobile flag is tested before the connection flags, so 0x40006 is mobile
// although a connection is required. Otherwise 0x2 gives WiFi, 0x6 not reachable, 0x26 (on demand)
// WiFi, and 0x36 (intervention needed too) not reachable.
TFNetworkStatus TFReachability::networkStatusForFlags(uint32_t flags) {
    if (!(flags & kTFReachable)) return TFNotReachable;
    if (flags & kTFIsWWAN) return TFReachableViaWWAN;
    if (!(flags & kTFConnectionRequired)) return TFReachableViaWiFi;
    if ((flags & (kTFConnectionOnTraffic | kTFConnectionOnDemand)) && !(flags & kTFInterventionRequired))
        return TFReachableViaWiFi;
    return TFNotReachable;
}

}  // namespace mv::betasdk

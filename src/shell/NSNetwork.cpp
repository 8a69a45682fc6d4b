/*
 * Shares one reachability watcher per host or address and turns the flags it receives into
 * notifications. Lookups go through a registry of weak pointers: a live instance is returned,
 * otherwise a new one is made, registers itself and reads its first flags. Its destructor takes
 * the entry out again. The activity count has nothing to do with reachability; each instance keeps
 * its own, under the mutex.
 */
#include "shell/NSNetwork.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/view/Application.h"

#include <arpa/inet.h>

#include <cstdio>
#include <map>

namespace mv {

namespace {

// Instances by watched host or address; not kept alive by the registry.
std::map<std::string, std::weak_ptr<NSNetwork>>& registry() {
    // Its construction finishes before that of the static pointers to the named instances, so it
    // is destroyed after them and their destructors can still search it.
    static std::map<std::string, std::weak_ptr<NSNetwork>> instances;
    return instances;
}

// The web hosts behind the two named instances, which nothing in the application asks.
constexpr const char* kVeltoraHost = "www.veltora.com";
constexpr const char* kPelloryHost = "www.pellory.com";

struct FlagName {
    uint32_t flag;
    const char* name;
};
// description() prints in this order. The text for the OnTraffic flag uses the Automatic name,
// which in SystemConfiguration stands for the same bit.
constexpr FlagName kFlagNames[] = {
    {kSCNetworkReachabilityFlagsTransientConnection, "kSCNetworkReachabilityFlagsTransientConnection"},
    {kSCNetworkReachabilityFlagsReachable, "kSCNetworkReachabilityFlagsReachable"},
    {kSCNetworkReachabilityFlagsConnectionRequired, "kSCNetworkReachabilityFlagsConnectionRequired"},
    {kSCNetworkReachabilityFlagsConnectionOnTraffic, "kSCNetworkReachabilityFlagsConnectionAutomatic"},
    {kSCNetworkReachabilityFlagsInterventionRequired, "kSCNetworkReachabilityFlagsInterventionRequired"},
    {kSCNetworkReachabilityFlagsIsLocalAddress, "kSCNetworkReachabilityFlagsIsLocalAddress"},
    {kSCNetworkReachabilityFlagsIsDirect, "kSCNetworkReachabilityFlagsIsDirect"},
    {kSCNetworkReachabilityFlagsIsWWAN, "kSCNetworkReachabilityFlagsIsWWAN"},
};

}  // namespace

std::shared_ptr<NSNetwork> NSNetwork::defaultNetwork() {
    static const std::shared_ptr<NSNetwork> network = networkWithAddress("0.0.0.0");
    return network;
}

std::shared_ptr<NSNetwork> NSNetwork::veltoraNetwork() {
    static const std::shared_ptr<NSNetwork> network = networkWithHost(kVeltoraHost);
    return network;
}

std::shared_ptr<NSNetwork> NSNetwork::pelloryNetwork() {
    static const std::shared_ptr<NSNetwork> network = networkWithHost(kPelloryHost);
    return network;
}

std::shared_ptr<NSNetwork> NSNetwork::networkWithHost(const std::string& host) { return lookUpOrMake(host, false); }

std::shared_ptr<NSNetwork> NSNetwork::networkWithAddress(const std::string& address) {
    return lookUpOrMake(address, true);
}

std::shared_ptr<NSNetwork> NSNetwork::networkForURL(const std::string& url) {
    // The host sits between "//" and the next "/", ":", "?" or "#" (no brackets: IPv4 and names only).
    const size_t start = url.find("//");
    if (start == std::string::npos) return nullptr;
    const std::string host = url.substr(start + 2, url.find_first_of("/:?#", start + 2) - (start + 2));
    if (host.empty()) return nullptr;
    in_addr numeric{};
    return inet_pton(AF_INET, host.c_str(), &numeric) == 1 ? networkWithAddress(host) : networkWithHost(host);
}

std::shared_ptr<NSNetwork> NSNetwork::lookUpOrMake(const std::string& key, bool isAddress) {
    if (auto found = registry().find(key); found != registry().end())
        if (auto live = found->second.lock()) return live;
    // make_shared cannot reach the private constructor. The shared_ptr must exist before
    // setupReachability, which calls weak_from_this.
    std::shared_ptr<NSNetwork> network(new NSNetwork);
    (isAddress ? network->address_ : network->hostname_) = key;
    if (!network->setupReachability()) return nullptr;
    return network;
}

NSNetwork::~NSNetwork() {
    // Without a reachability object, set-up never got as far as the registry.
    if (!reachability_) return;
    // A newer instance may hold the key by now.
    auto found = registry().find(key());
    // Weak pointers to this object have expired by the time its destructor runs, so an expired
    // entry can go, while a live one belongs to another instance.
    if (found != registry().end() && found->second.expired()) registry().erase(found);
}

std::string NSNetwork::hostname() const {
    std::lock_guard lock(mutex_);
    return hostname_;
}

std::string NSNetwork::address() const {
    std::lock_guard lock(mutex_);
    return address_;
}

bool NSNetwork::setupReachability() {
    reachability_.reset();
    flags_ = 0;
    if (!address_.empty()) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Text that is not a dotted IPv4 address leaves reachability_ null, and set-up fails.
        if (inet_pton(AF_INET, address_.c_str(), &a.sin_addr) == 1) reachability_ = NetworkReachability::createWithAddress(a);
    } else {
        reachability_ = NetworkReachability::createWithName(hostname_);
    }
    if (!reachability_) return false;
    // Registered before the first flags are posted, so an observer that looks up the same key gets
    // this instance.
    registry()[key()] = weak_from_this();
    std::weak_ptr<NSNetwork> weak = weak_from_this();
    // A strong capture would form a cycle, since this object owns the reachability object that
    // holds the callback.
    reachability_->setCallback([weak](uint32_t flags) {
        if (auto self = weak.lock()) self->reachabilityUpdatedWithFlags(flags);
    });
    reachabilityUpdatedWithFlags(reachability_->flags());
    return true;
}

void NSNetwork::reachabilityUpdatedWithFlags(uint32_t flags) {
    flags_ = flags;
    NotificationCenter::defaultCenter().postNotification(NSNetworkReachabilityChangedNotification, shared_from_this());
}

void NSNetwork::setNetworkActivityIndicatorVisible(bool visible) {
    std::lock_guard lock(mutex_);
    activityCount_ += visible ? 1 : -1;
    // Two overlapping operations take the count through 1, 2, 1, 0: the indicator is set on at 1,
    // left alone at 2, set on again at 1 and off at 0. An unmatched hide gives -1, which is put
    // back to 0.
    bool show = activityCount_ == 1;
    if (activityCount_ < 1) activityCount_ = 0;
    if (!show && activityCount_ != 0) return;
    // The indicator belongs to the main thread. A change posted from elsewhere reads the count
    // when it runs, so a late "show" cannot outlive the last "hide".
    auto apply = [weak = weak_from_this()] {
        if (auto self = weak.lock()) UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(self->networkActivityIndicatorVisible());
    };
    // Uses `show` directly because `apply` would lock mutex_ again while it is held here, and
    // std::mutex is not recursive.
    if (RunLoop::isMainThread()) UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(show);
    else DispatchQueue::main()->async(apply);
}

bool NSNetwork::networkActivityIndicatorVisible() const {
    std::lock_guard lock(mutex_);
    return activityCount_ > 0;
}

std::string NSNetwork::description() const {
    char head[64];
    std::snprintf(head, sizeof head, "<NSNetwork: %p>", static_cast<const void*>(this));
    std::string text = std::string(head) + " {\n";
    for (const FlagName& f : kFlagNames)
        if (flags_ & f.flag) text += std::string("\t") + f.name + "\n";
    return text + "}";
}

}  // namespace mv

/*
 * Answers reachability from the state of the machine's own network; the host or address asked
 * about is never looked up or contacted. One monitor holds a list of the reachability objects and
 * tells them when the network may have changed. Each object then works out its flags again and
 * calls its callback only if they differ from the last ones it noted. Objects register on creation
 * and unregister in their destructor.
 */
#include "platform/network/NetworkReachability.h"

#include "platform/foundation/FirstFrame.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

#include <algorithm>
#include <vector>

namespace mv {

namespace {

constexpr double kPollInterval = 10;

// The one watcher of the machine's network, shared by every reachability object.
class NetworkMonitor {
public:
    static NetworkMonitor& shared() {
        static NetworkMonitor monitor;
        return monitor;
    }

    NetworkReachability::NetworkState state() const {
        // A simulated state wins over every real source, also when a real change triggers the
        // notification.
        if (simulated_) return *simulated_;
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            auto r = info->reachability();
            // An unknown answer falls through to the interfaces. Of the known ones, Online and
            // Site count as online, while Local and Disconnected do not.
            if (r != QNetworkInformation::Reachability::Unknown)
                return {r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Site,
                        info->transportMedium() == QNetworkInformation::TransportMedium::Cellular};
        }
        return interfacesState();
    }

    std::string backendName() const {
        QNetworkInformation* info = QNetworkInformation::instance();
        return info ? info->backendName().toStdString() : "interfaces";
    }

    void add(const NetworkReachability* watcher, std::function<void()> changed) {
        watchers_.push_back({watcher, std::move(changed)});
    }
    void remove(const NetworkReachability* watcher) {
        std::erase_if(watchers_, [&](const Watcher& w) { return w.watcher == watcher; });
    }

    void simulate(std::optional<NetworkReachability::NetworkState> state) {
        simulated_ = state;
        notify();
    }

    // Tells each watcher; a callback may release watchers, so the list is walked by value.
    void notify() {
        auto watchers = watchers_;
        for (auto& w : watchers) {
            // The copy may still hold a watcher that an earlier callback released, and its
            // function would use a dead pointer. Only those still registered are called.
            bool live = std::any_of(watchers_.begin(), watchers_.end(), [&](const Watcher& o) { return o.watcher == w.watcher; });
            if (live) w.changed();
        }
    }

private:
    // Loading a backend opens plugins, GLib and the system bus, which need not come before the
    // first window: until then the state comes from the interfaces.
    NetworkMonitor() {
        RunLoop::ensureApplication();
        afterFirstFrame([this] { loadBackend(); });
    }

    void loadBackend() {
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged,
                             QNetworkInformation::instance(), [this] { notify(); });
            QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::transportMediumChanged,
                             QNetworkInformation::instance(), [this] { notify(); });
            // Watchers heard the interfaces' answer so far; the backend may differ.
            notify();
            return;
        }
        // No backend: look at the interfaces now and then.
        logSystem("Reachability: no network information backend; watching the network interfaces instead");
        poll_ = Timer::scheduledTimer(kPollInterval, true, [this](Timer&) {
            auto now = interfacesState();
            // Only a changed answer is passed on, so a steady network wakes no watcher.
            if (now == polled_) return;
            polled_ = now;
            notify();
        });
        // Sets the starting point for the first poll; against the default offline value, a machine
        // already online would look changed.
        polled_ = interfacesState();
    }

    static NetworkReachability::NetworkState interfacesState() {
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
            auto f = i.flags();
            // An interface counts when it is up, running, not loopback and has an address. The
            // medium is not known here, so cellular stays false.
            if ((f & QNetworkInterface::IsUp) && (f & QNetworkInterface::IsRunning) && !(f & QNetworkInterface::IsLoopBack) &&
                !i.addressEntries().isEmpty())
                return {true, false};
        }
        return {false, false};
    }

    struct Watcher {
        // Serves only as an identity for removal and for the liveness check; the monitor never
        // dereferences it.
        const NetworkReachability* watcher;
        std::function<void()> changed;
    };
    std::vector<Watcher> watchers_;
    std::optional<NetworkReachability::NetworkState> simulated_;
    std::shared_ptr<Timer> poll_;
    NetworkReachability::NetworkState polled_;
};

bool isLoopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

}  // namespace

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(const std::string& host) {
    if (host.empty()) return nullptr;
    std::shared_ptr<NetworkReachability> r(new NetworkReachability);
    r->host_ = host;
    // The monitor gets a raw pointer, since a shared one would keep the object alive for good; the
    // destructor's removal keeps it valid.
    NetworkMonitor::shared().add(r.get(), [raw = r.get()] { raw->stateChanged(); });
    return r;
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return nullptr;
    std::shared_ptr<NetworkReachability> r(new NetworkReachability);
    r->address_ = address.sin_addr;
    NetworkMonitor::shared().add(r.get(), [raw = r.get()] { raw->stateChanged(); });
    return r;
}

NetworkReachability::~NetworkReachability() { NetworkMonitor::shared().remove(this); }

uint32_t NetworkReachability::flags() const {
    // Local targets get fixed flags, 0x30002, whatever the network does, so their callback never
    // fires. A name counts as local only if it is exactly "localhost".
    bool local = (address_ && isLoopback(*address_)) || host_ == "localhost";
    if (local)
        return kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsLocalAddress |
               kSCNetworkReachabilityFlagsIsDirect;
    NetworkState state = NetworkMonitor::shared().state();
    if (!state.online) return 0;
    // Online over cellular gives 0x40002, online otherwise 0x2.
    return kSCNetworkReachabilityFlagsReachable | (state.cellular ? kSCNetworkReachabilityFlagsIsWWAN : 0u);
}

void NetworkReachability::setCallback(Callback callback) {
    callback_ = std::move(callback);
    // Changes are measured from this moment; the callback is not called with the current flags.
    lastFlags_ = flags();
}

void NetworkReachability::stateChanged() {
    uint32_t now = flags();
    if (now == lastFlags_ || !callback_) return;
    // Noted before the call, so a nested notification compares with the new flags.
    lastFlags_ = now;
    // The callback may replace itself or release this object; the copy keeps the running function
    // alive, and no member is touched afterwards.
    auto callback = callback_;
    callback(now);
}

std::string NetworkReachability::backendName() { return NetworkMonitor::shared().backendName(); }

void NetworkReachability::simulateNetworkState(std::optional<NetworkState> state) { NetworkMonitor::shared().simulate(state); }

}  // namespace mv

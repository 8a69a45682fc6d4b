/*
 * Runs one search at a time against the shared Avahi client and turns the daemon's sightings into
 * found and removed calls on the delegate. A search begins at once if the client can serve it, and
 * otherwise waits for the state listener to report a running client. Each sighting updates a map
 * keyed by name, type and domain, whose services hold the interfaces and protocols they were seen
 * on. A failure ends the search, and a new one must be asked for.
 */
#include "platform/network/NetServiceBrowser.h"

#include <algorithm>

#include <avahi-common/error.h>

#include "platform/network/AvahiConnection.h"

namespace mv {

namespace {

// Gives type and domain one spelling, so that "local" and "local." make the same map key; null or
// empty text becomes ".".
std::string withFinalDot(const char* text) {
    std::string result = text == nullptr ? "" : text;
    if (result.empty() || result.back() != '.') result += '.';
    return result;
}

std::string withoutFinalDot(const std::string& text) {
    return !text.empty() && text.back() == '.' ? text.substr(0, text.size() - 1) : text;
}

}  // namespace

// The listener captured this object, so it is removed first. The delegate is not told that the
// search ended.
NetServiceBrowser::~NetServiceBrowser() {
    if (stateListener_ != 0) AvahiConnection::shared().removeStateListener(stateListener_);
    freeBrowser();
}

void NetServiceBrowser::searchForServicesOfType(const std::string& type, const std::string& domain) {
    if (searching_) return;
    type_ = type;
    domain_ = domain;
    searching_ = true;
    // A search that failed leaves its services in the map; they must not hide the new search's
    // first sightings.
    services_.clear();
    if (stateListener_ == 0)
        stateListener_ = AvahiConnection::shared().addStateListener([this](AvahiClientState state) {
            clientStateChanged(state);
        });
    // Told before any browser exists, so this call precedes a failure report. If the delegate
    // calls stop() here, searching_ is false and the steps below do nothing.
    if (auto delegate = delegate_.lock()) delegate->netServiceBrowserWillSearch(*this);
    if (AvahiConnection::shared().isRunning() || AvahiConnection::shared().state() == AVAHI_CLIENT_S_REGISTERING ||
        AvahiConnection::shared().state() == AVAHI_CLIENT_S_COLLISION)
        start();
    else if (AvahiConnection::shared().state() == AVAHI_CLIENT_FAILURE)
        clientStateChanged(AVAHI_CLIENT_FAILURE);
}

void NetServiceBrowser::start() {
    // The running state can be reported again during a search; the existing browser is then kept.
    if (browser_ != nullptr || !searching_) return;
    AvahiClient* client = AvahiConnection::shared().client();
    browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, withoutFinalDot(type_).c_str(),
                                         domain_.empty() ? nullptr : withoutFinalDot(domain_).c_str(),
                                         AvahiLookupFlags(0), &NetServiceBrowser::browseCallback, this);
    if (browser_ == nullptr) {
        searching_ = false;
        const int error = avahi_client_errno(client);
        if (auto delegate = delegate_.lock())
            delegate->netServiceBrowserDidNotSearch(
                *this, {{kNetServicesErrorCode, Value(error)}, {kNetServicesErrorDomain, Value(avahi_strerror(error))}});
    }
}

void NetServiceBrowser::clientStateChanged(AvahiClientState state) {
    if (!searching_) return;
    if (state == AVAHI_CLIENT_S_RUNNING) {
        start();
    } else if (state == AVAHI_CLIENT_FAILURE) {
        browser_ = nullptr;  // gone with the client
        searching_ = false;
        const int error = AvahiConnection::shared().lastError();
        if (auto delegate = delegate_.lock())
            delegate->netServiceBrowserDidNotSearch(
                *this, {{kNetServicesErrorCode, Value(error)}, {kNetServicesErrorDomain, Value(avahi_strerror(error))}});
    }
}

void NetServiceBrowser::browseCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                       AvahiBrowserEvent event, const char* name, const char* type,
                                       const char* domain, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<NetServiceBrowser*>(userdata);
    auto delegate = self->delegate_.lock();
    if (event == AVAHI_BROWSER_FAILURE) {
        // The error is read before the browser is freed, while it is still the client's latest.
        const int error = avahi_client_errno(AvahiConnection::shared().client());
        self->freeBrowser();
        self->searching_ = false;
        if (delegate)
            delegate->netServiceBrowserDidNotSearch(
                *self, {{kNetServicesErrorCode, Value(error)}, {kNetServicesErrorDomain, Value(avahi_strerror(error))}});
        return;
    }
    // The remaining events mark the progress of the search and carry no service name to build a
    // key from.
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
    const Key key{name, withFinalDot(type), withFinalDot(domain)};
    const NetService::Instance instance{interface, protocol};
    auto it = self->services_.find(key);
    if (event == AVAHI_BROWSER_NEW) {
        if (it == self->services_.end()) {
            auto service = std::make_shared<NetService>(std::get<2>(key), std::get<1>(key), name);
            service->instances_.push_back(instance);
            self->services_.emplace(key, service);
            if (delegate) delegate->netServiceBrowserDidFindService(*self, service, false);
        } else if (std::find(it->second->instances_.begin(), it->second->instances_.end(), instance) ==
                   it->second->instances_.end()) {
            it->second->instances_.push_back(instance);
        }
        return;
    }
    if (it == self->services_.end()) return;
    auto service = it->second;
    // A service seen on interface 2 over both IPv4 and IPv6 has two instances: the first removal
    // leaves one and returns, the second empties the list and reports the service gone.
    std::erase(service->instances_, instance);
    if (!service->instances_.empty()) return;
    self->services_.erase(it);
    if (delegate) delegate->netServiceBrowserDidRemoveService(*self, service, false);
}

void NetServiceBrowser::freeBrowser() {
    // After a client failure the browser went with its client, so only the pointer is cleared.
    if (browser_ != nullptr && AvahiConnection::shared().state() != AVAHI_CLIENT_FAILURE)
        avahi_service_browser_free(browser_);
    browser_ = nullptr;
}

void NetServiceBrowser::stop() {
    if (!searching_) return;
    freeBrowser();
    // The search is fully reset before the delegate hears of it, so the delegate may start another
    // from the callback.
    searching_ = false;
    services_.clear();
    if (auto delegate = delegate_.lock()) delegate->netServiceBrowserDidStopSearch(*this);
}

}  // namespace mv

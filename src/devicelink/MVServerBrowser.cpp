/*
 * Keeps a list and a name map of discovered services in step with the events of a
 * NetServiceBrowser, and passes those events on to a delegate. Starting or stopping only asks for
 * a change; the running flag and the lists move when the answering event arrives. A name is then
 * looked up in the map to resolve its service, read its TXT record or connect to it. Connecting
 * uses the addresses the service already holds, so a resolve has to succeed first.
 */
#include "devicelink/MVServerBrowser.h"

#include <algorithm>

#include "devicelink/MVServer.h"
#include "devicelink/StringWithUTF8Data.h"
#include "platform/network/TXTRecord.h"

namespace mv {

MVServerBrowser::~MVServerBrowser() {
    // Services are shared and may outlive this object in a caller's hands, so they are detached
    // here. The list is walked, not the map, since it also holds a service whose name a later one
    // took over.
    for (const auto& service : services_) service->setDelegate({});
}

void MVServerBrowser::startBrowsing() {
    if (isBrowsing_) return;
    // Made at the first start, not in a constructor, because weak_from_this gives an empty pointer
    // until a shared_ptr owns this object. Later searches reuse it.
    if (!browser_) {
        browser_ = std::make_unique<NetServiceBrowser>();
        browser_->setDelegate(weak_from_this());
    }
    browser_->searchForServicesOfType(kMVServerServiceType, "");
}

void MVServerBrowser::stopBrowsing() {
    // The flag stays true until netServiceBrowserDidStopSearch clears it, so a startBrowsing
    // before that event does nothing.
    if (isBrowsing_ && browser_) browser_->stop();
}

void MVServerBrowser::stopResolvingServices() {
    for (const auto& service : services_) service->stop();
}

std::vector<std::string> MVServerBrowser::serviceNames() const {
    std::vector<std::string> names;
    for (const auto& [name, service] : nameServiceMap_) names.push_back(name);
    return names;
}

std::shared_ptr<NetService> MVServerBrowser::netServiceForServiceNamed(const std::string& name) const {
    auto it = nameServiceMap_.find(name);
    return it == nameServiceMap_.end() ? nullptr : it->second;
}

void MVServerBrowser::resolveServiceNamed(const std::string& name) {
    auto resolving = resolvingDelegate_.lock();
    auto service = netServiceForServiceNamed(name);
    if (!service) {
        // An unknown name is reported as a failure with no begin call before it.
        if (resolving) resolving->serverBrowserDidNotResolveServiceNamed(*this, name);
        return;
    }
    // Told before the resolve starts, so that the begin comes ahead of any result.
    if (resolving) resolving->serverBrowserDidDidBeginResolvingServiceNamed(*this, name);
    service->resolveWithTimeout(-1.0);
}

// ---- TXT values

std::optional<MVClientConnectionInfo> MVServerBrowser::infoDictionaryForServiceNamed(const std::string& name) const {
    auto service = netServiceForServiceNamed(name);
    if (!service || service->TXTRecordData().empty()) return std::nullopt;
    MVClientConnectionInfo info;
    // A value that yields no text is dropped with its key, so a reader finds the key absent, not
    // empty.
    for (const auto& [key, value] : dictionaryFromTXTRecordData(service->TXTRecordData()))
        if (std::optional<std::string> text = stringWithUTF8Data(value)) info[key] = *text;
    return info;
}

// Parses the record anew at each call, so the answer follows the TXT data the service holds now.
// Where a caller passes {} for absent, T is deduced from the reader alone. The absent value stands
// in for an unknown service or an empty record; a single missing key is left to the reader.
template <typename T>
T MVServerBrowser::readInfo(const std::string& name, T (*reader)(const MVClientConnectionInfo&), T absent) const {
    const std::optional<MVClientConnectionInfo> info = infoDictionaryForServiceNamed(name);
    return info ? reader(*info) : absent;
}

std::optional<std::string> MVServerBrowser::uniqueIdentifierForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoUniqueIdentifier, {});
}
std::optional<std::string> MVServerBrowser::localNameForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoLocalName, {});
}
std::optional<std::string> MVServerBrowser::platformForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoPlatform, {});
}
std::optional<std::string> MVServerBrowser::MACAddressForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoMACAddress, {});
}
double MVServerBrowser::APIVersionForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoAPIVersion, 0.0);
}
std::vector<std::string> MVServerBrowser::controllersForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoControllers, {});
}
std::optional<std::string> MVServerBrowser::applicationNameForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoApplicationName, {});
}
std::optional<std::string> MVServerBrowser::displayProfileNameForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoDisplayProfileName, {});
}
std::optional<Date> MVServerBrowser::displayProfileDateForServiceNamed(const std::string& name) const {
    return readInfo(name, &connectionInfoDisplayProfileDate, {});
}

// ---- Connecting

std::shared_ptr<MVClient> MVServerBrowser::connectedClientForServiceNamed(const std::string& name,
                                                                          std::weak_ptr<MVClientDelegate> delegate) {
    auto service = netServiceForServiceNamed(name);
    if (!service) return nullptr;
    auto client = std::make_shared<MVClient>();
    client->setDelegate(std::move(delegate));
    auto socket = MVSocket::socket(client);
    // Addresses are tried in order on the same socket until a connect starts; a false return moves
    // on to the next. Once one has started, the rest are not tried here, even if that connect
    // fails later.
    for (const SocketAddress& address : service->addresses()) {
        if (!socket->connectToAddress(address, kConnectTimeout)) continue;
        client->setSocket(socket, infoDictionaryForServiceNamed(name).value_or(MVClientConnectionInfo{}));
        return client;
    }
    return nullptr;
}

// ---- Browsing events

void MVServerBrowser::netServiceBrowserWillSearch(NetServiceBrowser&) {
    // The results of an earlier search stay available after it stops, so that names can still be
    // looked up, and go only now, before the delegate hears of the new search.
    services_.clear();
    nameServiceMap_.clear();
    isBrowsing_ = true;
    if (auto delegate = delegate_.lock()) delegate->serverBrowserDidBeginSearchingForServices(*this);
}

void MVServerBrowser::netServiceBrowserDidStopSearch(NetServiceBrowser&) {
    isBrowsing_ = false;
    if (auto delegate = delegate_.lock()) delegate->serverBrowserDidFinishSearchingForServices(*this);
}

void MVServerBrowser::netServiceBrowserDidNotSearch(NetServiceBrowser&, const Value::Dictionary& error) {
    isBrowsing_ = false;
    if (auto delegate = delegate_.lock()) delegate->serverBrowserDidNotSearchForServices(*this, error);
}

void MVServerBrowser::netServiceBrowserDidFindService(NetServiceBrowser&, const std::shared_ptr<NetService>& service,
                                                      bool moreComing) {
    if (service->domain() != "local." || service->name() == MVServer::defaultLocalName()) return;
    service->setDelegate(weak_from_this());
    services_.push_back(service);
    // A second service of the same name takes over the map entry, while the first stays in
    // services_ until its own removal.
    nameServiceMap_[service->name()] = service;
    auto delegate = delegate_.lock();
    if (!delegate) return;
    delegate->serverBrowserDidFindServiceNamed(*this, service->name());
    // The change notice closes a batch: three listed services arriving with moreComing true, true,
    // false give three found calls and one change call.
    if (!moreComing) delegate->serverBrowserServicesDidChange(*this);
}

void MVServerBrowser::netServiceBrowserDidRemoveService(NetServiceBrowser&, const std::shared_ptr<NetService>& service,
                                                        bool moreComing) {
    service->setDelegate({});
    std::erase(services_, service);
    // Compared by object, not by name alone: if A and then B came under one name, the map holds B,
    // and removing A must leave that entry in place.
    if (auto it = nameServiceMap_.find(service->name()); it != nameServiceMap_.end() && it->second == service)
        nameServiceMap_.erase(it);
    auto delegate = delegate_.lock();
    if (!delegate) return;
    delegate->serverBrowserDidRemoveServiceNamed(*this, service->name());
    if (!moreComing) delegate->serverBrowserServicesDidChange(*this);
}

void MVServerBrowser::netServiceDidResolveAddress(const std::shared_ptr<NetService>& service) {
    // Stopped before the delegate is told, so that a new resolve begun from within the call is not
    // ended by this stop.
    service->stop();
    if (auto resolving = resolvingDelegate_.lock()) resolving->serverBrowserDidResolveServiceNamed(*this, service->name());
}

void MVServerBrowser::netServiceDidNotResolve(const std::shared_ptr<NetService>& service, const Value::Dictionary&) {
    // The same order as after a success, so a delegate may retry at once. The error details are
    // not passed on.
    service->stop();
    if (auto resolving = resolvingDelegate_.lock())
        resolving->serverBrowserDidNotResolveServiceNamed(*this, service->name());
}

}  // namespace mv

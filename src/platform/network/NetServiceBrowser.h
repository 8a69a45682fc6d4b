#pragma once
// Finds DNS-SD services of one type over Avahi. The daemon reports a service once per interface
// and protocol; the browser reports it once, found with its first sighting and removed with its last.

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <avahi-client/lookup.h>

#include "platform/foundation/Value.h"
#include "platform/network/NetService.h"

namespace mv {

class NetServiceBrowser;

class NetServiceBrowserDelegate {
public:
    virtual ~NetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserWillSearch(NetServiceBrowser& /*browser*/) {}
    virtual void netServiceBrowserDidStopSearch(NetServiceBrowser& /*browser*/) {}
    virtual void netServiceBrowserDidNotSearch(NetServiceBrowser& /*browser*/, const Value::Dictionary& /*error*/) {}
    virtual void netServiceBrowserDidFindService(NetServiceBrowser& /*browser*/,
                                                 const std::shared_ptr<NetService>& /*service*/, bool /*moreComing*/) {}
    virtual void netServiceBrowserDidRemoveService(NetServiceBrowser& /*browser*/,
                                                   const std::shared_ptr<NetService>& /*service*/,
                                                   bool /*moreComing*/) {}
};

class NetServiceBrowser {
public:
    NetServiceBrowser() = default;
    ~NetServiceBrowser();
    NetServiceBrowser(const NetServiceBrowser&) = delete;
    NetServiceBrowser& operator=(const NetServiceBrowser&) = delete;

    void setDelegate(std::weak_ptr<NetServiceBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    // Domain "" searches the default domain. Found services carry the domain with its final dot ("local.").
    void searchForServicesOfType(const std::string& type, const std::string& domain);
    void stop();

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // name, type, domain

    void start();
    void clientStateChanged(AvahiClientState state);
    static void browseCallback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                               AvahiLookupResultFlags flags, void* userdata);
    void freeBrowser();

    std::weak_ptr<NetServiceBrowserDelegate> delegate_;
    std::string type_, domain_;
    bool searching_ = false;
    AvahiServiceBrowser* browser_ = nullptr;
    uint64_t stateListener_ = 0;
    std::map<Key, std::shared_ptr<NetService>> services_;
};

}  // namespace mv
